// Statements run on a worker: a window stays alive and busy while its statement runs, the stop
// button restores the window as it was, closing a window or the main window mid-run ends the
// worker, and two windows run at once, each with its own result.

#include "GuiTestBase.h"

#include "common/DemoFixture.h"
#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"
#include "report/StatementTask.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// A window whose run counts up to a given number in the embedded engine: a statement that takes
// as long as one likes.
class CountWindow : public ReportWindow {
public:
    explicit CountWindow(QWidget* owner, const QString& name)
        : ReportWindow(owner, name, QSize(500, 300), shape()) {
        setObjectName(name);
        FlowRow* top = addTopRow();
        addTotal(top, 0);
        top->addStretch();
        addExportButton(top);
        addButton(top, QStringLiteral("btnCount"), QStringLiteral("统计"), &CountWindow::count);
        addGrid();
    }
    qint64 upTo = 3;

protected:
    void FormShow() override { run().prepare(); }

private:
    static ReportShape shape() {
        ReportShape s;
        s.columns = 1;
        s.headers = {QStringLiteral("个数")};
        s.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 0}};
        s.autoSize = AutoSizeRule::Never;
        return s;
    }
    void count() {
        runJob({QStringList(),
                {QStringLiteral(" with recursive c(x) as (select 1 union all select x + 1 from c "
                                "where x < %1) ")
                     .arg(upTo),
                 QStringLiteral(" select count(*) as n from c ")}});
    }
};

// A window whose count over its period goes up to now, and over the earlier period it is
// compared with up to earlier: a comparison whose second statement takes as long as one likes.
class CompareWindow : public ReportWindow {
public:
    explicit CompareWindow(QWidget* owner)
        : ReportWindow(owner, QStringLiteral("FrmCompare"), QSize(600, 300), shape()) {
        setObjectName(QStringLiteral("FrmCompare"));
        FlowRow* top = addTopRow();
        addTotal(top, 0);
        top->addStretch();
        addDateRange(top, QStringLiteral("日期 :"));
        addCompareChoice(top);
        addExportButton(top);
        addButton(top, QStringLiteral("btnCount"), QStringLiteral("统计"), &CompareWindow::count);
        addGrid();
    }
    qint64 now = 3;
    qint64 earlier = 2;

protected:
    void FormShow() override {
        run().prepare();
        SetDefaultDateRange(deStartDate, deEndDate);
    }

private:
    static ReportShape shape() {
        ReportShape s;
        s.columns = 2;
        s.headers = {QStringLiteral("键"), QStringLiteral("个数")};
        s.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 1}};
        s.autoSize = AutoSizeRule::Never;
        return s;
    }
    void count() {
        const QDate from = deStartDate->date();
        runPeriodJob([this, from](const QDate& f, const QDate& t) {
            ReportJob job{QStringList(),
                          {QStringLiteral(" with recursive c(x) as (select 1 union all select "
                                          "x + 1 from c where x < %1) ")
                               .arg(f == from ? now : earlier),
                           QStringLiteral(" select 'k' as Name, count(*) as n from c ")},
                          QString(),
                          f,
                          t};
            job.compare = {0, 1};
            return job;
        });
    }
};

QWidget* createCompare(QWidget* owner) {
    return new CompareWindow(owner);
}

QWidget* createFirst(QWidget* owner) {
    return new CountWindow(owner, QStringLiteral("FrmCountA"));
}
QWidget* createSecond(QWidget* owner) {
    return new CountWindow(owner, QStringLiteral("FrmCountB"));
}

// Far more than a test waits for: only a stop or a close ends it.
constexpr qint64 kEndless = 4000000000LL;

} // namespace

class TestBackgroundRuns : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_demo.setUp()); }
    void init() {
        m_table = ReportWindowTable();
        m_table[0].create = createFirst;
        m_table[1].create = createSecond;
        m_table[3].create = createCompare;
        openMainWindow(&m_table);
    }
    void cleanup() {
        closeMainWindow();
        QTRY_COMPARE(StatementTask::runningWorkers(), 0);
    }

    void busyWhileRunningAndStopRestores();
    void busyLineLeavesTheGridInPlace();
    void stopPutsBackTheHeadersOfTheRowsShown();
    void closingMidRun_data();
    void closingMidRun();
    void twoWindowsRunAtOnce();
    void stopDuringTheEarlierPeriod();

private:
    CountWindow* open(int entry) {
        if (!clickLeaf(QString::fromUtf8(m_table[static_cast<size_t>(entry)].leafText)))
            return nullptr;
        return dynamic_cast<CountWindow*>(activeMdiChild());
    }
    static QString shownCount(CountWindow* w) { return w->grid().cell(0, 1); }

    DemoFixture m_demo;
    std::vector<ReportWindowEntry> m_table;
};

void TestBackgroundRuns::busyWhileRunningAndStopRestores() {
    CountWindow* w = open(0);
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnCount"));
    QCOMPARE(shownCount(w), QStringLiteral("3"));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("3"));
    QVERIFY(!control<QWidget>(w, "busyBar")->isVisible());

    w->upTo = kEndless;
    control<QPushButton>(w, "btnCount")->click();
    QVERIFY(w->isRunning());
    // Busy: run and export disabled, the busy line with its stop button, the busy cursor here
    // only; the tree stays usable.
    QVERIFY(!control<QPushButton>(w, "btnCount")->isEnabled());
    QVERIFY(!control<QPushButton>(w, "btnExport")->isEnabled());
    QVERIFY(control<QWidget>(w, "busyBar")->isVisible());
    QVERIFY(control<QPushButton>(w, "btnStop")->isVisible());
    QVERIFY(control<QLabel>(w, "lblBusy")->text().startsWith(QStringLiteral("正在查询… ")));
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    QVERIFY(tree()->isEnabled());
    QCOMPARE(tree()->cursor().shape(), Qt::ArrowCursor);

    // The GUI thread goes on handling events while the statement runs.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    QTRY_VERIFY(ticks >= 5);
    QVERIFY(w->isRunning());

    QTest::mouseClick(control<QPushButton>(w, "btnStop"), Qt::LeftButton);
    QVERIFY(waitForRun(w, 5000));
    // Idle again, with the old grid and total and a note.
    QCOMPARE(shownCount(w), QStringLiteral("3"));
    QCOMPARE(w->grid().cell(0, 0), QStringLiteral("个数"));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("3"));
    QVERIFY(control<QPushButton>(w, "btnCount")->isEnabled());
    QVERIFY(control<QPushButton>(w, "btnExport")->isEnabled());
    QCOMPARE(control<QLabel>(w, "lblBusy")->text(), ReportWindow::StoppedText());
    QVERIFY(!control<QPushButton>(w, "btnStop")->isVisible());
    QVERIFY(w->cursor().shape() != Qt::BusyCursor);
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    QTRY_COMPARE(StatementTask::runningWorkers(), 0);

    // And runs again.
    w->upTo = 5;
    clickAndWait(w, QStringLiteral("btnCount"));
    QCOMPARE(shownCount(w), QStringLiteral("5"));
    QVERIFY(!control<QWidget>(w, "busyBar")->isVisible());
}

void TestBackgroundRuns::busyLineLeavesTheGridInPlace() {
    CountWindow* w = open(0);
    QVERIFY(w);
    auto* grid = control<QWidget>(w, "sg");
    auto* note = control<QLabel>(w, "lblBusy");
    const auto where = [&] { return QRect(grid->mapTo(w, QPoint(0, 0)), grid->size()); };
    QCoreApplication::processEvents();
    const QRect before = where();

    w->upTo = kEndless;
    control<QPushButton>(w, "btnCount")->click();
    QTRY_VERIFY(note->isVisible() && control<QPushButton>(w, "btnStop")->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(where(), before);

    control<QPushButton>(w, "btnStop")->click();
    QVERIFY(waitForRun(w, 5000));
    QCOMPARE(note->text(), ReportWindow::StoppedText());
    QVERIFY(note->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(where(), before);

    // The next run that shows its rows takes the note away.
    w->upTo = 4;
    clickAndWait(w, QStringLiteral("btnCount"));
    QCOMPARE(shownCount(w), QStringLiteral("4"));
    QVERIFY(!note->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(where(), before);
}

void TestBackgroundRuns::closingMidRun_data() {
    QTest::addColumn<bool>("closeMain");
    QTest::newRow("the report window") << false;
    QTest::newRow("the main window") << true;
}

void TestBackgroundRuns::closingMidRun() {
    QFETCH(bool, closeMain);
    QPointer<CountWindow> w = open(0);
    QVERIFY(w);
    w->upTo = kEndless;
    control<QPushButton>(w, "btnCount")->click();
    QVERIFY(w->isRunning());
    QTRY_COMPARE(StatementTask::runningWorkers(), 1);
    QTest::qWait(50);
    if (closeMain) {
        mainWindow->close();
        closeMainWindow();
    } else {
        closeMdiChild(w);
    }
    QTRY_VERIFY(w.isNull());
    QTRY_COMPARE(StatementTask::runningWorkers(), 0);
    QTest::qWait(50); // nothing comes back to the windows that are gone
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestBackgroundRuns::twoWindowsRunAtOnce() {
    CountWindow* a = open(0);
    CountWindow* b = open(1);
    QVERIFY(a && b && a != b);
    a->upTo = 400000;
    b->upTo = 300000;
    control<QPushButton>(a, "btnCount")->click();
    control<QPushButton>(b, "btnCount")->click();
    QVERIFY(a->isRunning());
    QVERIFY(b->isRunning());
    QVERIFY(waitForRun(a));
    QVERIFY(waitForRun(b));
    QCOMPARE(shownCount(a), QStringLiteral("400000"));
    QCOMPARE(shownCount(b), QStringLiteral("300000"));
    QCOMPARE(control<QLabel>(a, "lblTotal")->text(), QStringLiteral("400000"));
    QCOMPARE(control<QLabel>(b, "lblTotal")->text(), QStringLiteral("300000"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestBackgroundRuns::stopPutsBackTheHeadersOfTheRowsShown() {
    // Loans by date writes its headers before its statement: a weekday run stopped over the
    // rows of a month run leaves the month headers over the month rows.
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    // C_Loan as a view of as many loans as Bound says: three, then more than a test waits for.
    QVERIFY(db.exec("create table Bound (n integer); insert into Bound values (3);"
                    "drop table C_Loan;"
                    "create view C_Loan as with recursive c(x) as (select 1 union all "
                    "select x + 1 from c where x < (select n from Bound)) "
                    "select x as Id, case x % 3 when 0 then '2026-05-20 10:00:00' "
                    "else '2026-06-01 10:00:00' end as DateLoan, null as DateRetu from c;"));
    QVERIFY(clickLeaf(QStringLiteral("按借还日期分类")));
    auto* w = qobject_cast<ReportWindow*>(activeMdiChild());
    QVERIFY(w);
    const auto rows = [w] {
        QStringList out;
        for (int r = 0; r < w->grid().rowCount(); ++r)
            out.append(w->grid().rowTexts(r).join(QLatin1Char('|')));
        return out;
    };
    clickAndWait(w, QStringLiteral("btnLoan"));
    const QStringList months{"排序|月份|小计", "1|6|2", "2|5|1"};
    QCOMPARE(rows(), months);

    QVERIFY(db.exec("update Bound set n = 4000000000;"));
    control<QRadioButton>(w, "rbWeek")->click();
    control<QPushButton>(w, "btnLoan")->click();
    QVERIFY(w->isRunning());
    QCOMPARE(w->grid().rowTexts(0), (QStringList{"排序", "星期", "小计"}));
    QTRY_COMPARE(StatementTask::runningWorkers(), 1);
    QTest::mouseClick(control<QPushButton>(w, "btnStop"), Qt::LeftButton);
    QVERIFY(waitForRun(w, 5000));
    QCOMPARE(rows(), months);
    QCOMPARE(control<GridView>(w, "sg")->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("月份"));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("3"));
    QCOMPARE(control<QLabel>(w, "lblBusy")->text(), ReportWindow::StoppedText());
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestBackgroundRuns::stopDuringTheEarlierPeriod() {
    // A comparison is one run: busy through both statements, and a stop while the earlier
    // period's statement runs leaves the rows, totals and comparison shown before.
    QVERIFY(clickLeaf(QString::fromUtf8(m_table[3].leafText)));
    auto* w = dynamic_cast<CompareWindow*>(activeMdiChild());
    QVERIFY(w);
    control<QComboBox>(w, "cbCompare")->setCurrentIndex(1); // 上年同期
    clickAndWait(w, QStringLiteral("btnCount"));
    const QStringList shown{"键|个数|对比期|增减|增减%", "k|3|2|1|50.0%"};
    const auto rows = [w] {
        QStringList out;
        for (int r = 0; r < w->grid().rowCount(); ++r)
            out.append(w->grid().rowTexts(r).join(QLatin1Char('|')));
        return out;
    };
    QCOMPARE(rows(), shown);
    const QString totals = control<QLabel>(w, "lblCompareTotal")->text();
    QCOMPARE(totals, QStringLiteral("对比期总计: 2  增减: 1  增减%: 50.0%"));

    w->now = 5;
    w->earlier = kEndless;
    control<QPushButton>(w, "btnCount")->click();
    QVERIFY(w->isRunning());
    // the earlier period's statement runs after the period's own has its rows
    QTRY_VERIFY(control<QLabel>(w, "lblBusy")->text().startsWith(QStringLiteral("正在查询对比期")));
    QVERIFY(w->isRunning());
    QTest::mouseClick(control<QPushButton>(w, "btnStop"), Qt::LeftButton);
    QVERIFY(waitForRun(w, 5000));
    QCOMPARE(rows(), shown);
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("3"));
    QCOMPARE(control<QLabel>(w, "lblCompareTotal")->text(), totals);
    QCOMPARE(control<QLabel>(w, "lblBusy")->text(), ReportWindow::StoppedText());
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    QTRY_COMPARE(StatementTask::runningWorkers(), 0);

    // without a comparison the same window shows its own period alone
    control<QComboBox>(w, "cbCompare")->setCurrentIndex(0);
    clickAndWait(w, QStringLiteral("btnCount"));
    QCOMPARE(rows(), (QStringList{"键|个数", "k|5"}));
    QVERIFY(!control<QLabel>(w, "lblCompareTotal")->isVisible());
}

TAMBRIX_GUI_TEST_MAIN(TestBackgroundRuns)
#include "tst_gui_background_runs.moc"
