// The six loan report windows, opened from the report tree: their shape, defaults, tab order,
// a failed run, and runs on the demo database with their grids and totals.

#include "ReportWindowTest.h"

#include "common/DemoFixture.h"
#include "reports/LoanBookClass.h"
#include "reports/LoanDate.h"
#include "reports/LoanDepartment.h"
#include "reports/LoanDistribute.h"
#include "reports/LoanHistory.h"
#include "reports/LoanStation.h"

#include "core/Clock.h"
#include "db/ADOHelper.h"
#include "gui/GuiExport.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {
// Row 0 of a ResultGrid holds the column captions, so the header check compares the texts of that
// row only.
QStringList headerTexts(const ResultGrid& grid) {
    return grid.rowTexts(0);
}

} // namespace

// The slots rely on the shared set-up of ReportWindowTest; the two data-driven slots run once per
// row of their _data function.
class TestGuiLoanReports : public ReportWindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opens_data();
    void opens();
    void failedRunKeepsRowsAndReportsTheError();
    void runsOnTheDemoDatabase_data();
    void runsOnTheDemoDatabase();
    void readerTypeNarrowsTheCount();
};

// Runs once before the first test function, so the one-time set-up is shared by every row that
// follows.
void TestGuiLoanReports::initTestCase() {
    setUpOnce();
}

// Qt Test calls this before each test function and before each data row, so every row starts from
// the per-test set-up.
void TestGuiLoanReports::init() {
    setUpEach();
}

// Called after each test function and data row; closing the main window keeps a report window
// opened by one row from still being found by findMdiChild or control in the next.
void TestGuiLoanReports::cleanup() {
    closeMainWindow();
}

// One row per loan report, keyed by the tree leaf that opens it; opens() checks each column
// against the freshly opened window.
void TestGuiLoanReports::opens_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("tabs");    // the tab order, every control named
    QTest::addColumn<QStringList>("buttons"); // name=caption
    QTest::addColumn<QStringList>("headers"); // row 0 after opening
    QTest::addColumn<QStringList>("totals");  // value label names

    // The date window lists nine controls in focus order, and its header cell for column 1 reads
    // "月份|星期|小时" literally until a run replaces it with the chosen grouping.
    QTest::newRow("date") << "按借还日期分类"
                          << "FrmLoanDate"
                          << "按借还日期分类" << QSize(834, 562)
                          << QStringList{"btnLoan", "btnRetu",     "btnExport",
                                         "sg",      "deStartDate", "deEndDate",
                                         "rbMonth", "rbWeek",      "rbHour"}
                          << QStringList{"btnLoan=借书统计",    "btnRetu=还书统计",
                                         "btnExport=导出Excel", "rbMonth=按月份分类",
                                         "rbWeek=按星期分类",   "rbHour=按小时分类"}
                          << QStringList{"排序", "月份|星期|小时", "小计"}
                          << QStringList{"lblTotal"};
    // The station window has no grouping radios, so only three captions are checked and the
    // rbMonth check in opens() is skipped.
    QTest::newRow("station") << "按借还站点分类"
                             << "FrmLoanStation"
                             << "按借还站点分类" << QSize(784, 562)
                             << QStringList{"btnLoan", "btnRetu",     "btnExport",
                                            "sg",      "deStartDate", "deEndDate"}
                             << QStringList{"btnLoan=借书站点", "btnRetu=还书站点",
                                            "btnExport=导出Excel"}
                             << QStringList{"排名", "借书站点|还书站点", "小计"}
                             << QStringList{"lblTotal"};
    // The department window puts the grid first in focus order and has cbRank, so opens() expects
    // the single no-database message for this row.
    QTest::newRow("department") << "按部门分类"
                                << "FrmLoanDepartment"
                                << "按部门分类" << QSize(624, 442)
                                << QStringList{"sg",        "btnLoan", "btnNotReturn", "btnRetu",
                                               "btnExport", "cbRank",  "deStartDate",  "deEndDate"}
                                << QStringList{"btnLoan=借书统计", "btnRetu=还书统计",
                                               "btnNotReturn=未还图书统计", "btnExport=导出Excel"}
                                << QStringList{"排名", "部门名称", "小计"}
                                << QStringList{"lblTotal"};
    // The book-class window has a single run button, so only two captions are checked.
    QTest::newRow("book class") << "按中图法分类"
                                << "FrmLoanBookClass"
                                << "按中图法分类" << QSize(624, 442)
                                << QStringList{"btnLoan", "sg", "btnExport", "deStartDate",
                                               "deEndDate"}
                                << QStringList{"btnLoan=借书统计", "btnExport=导出Excel"}
                                << QStringList{"排名", "中图法分类", "小计"}
                                << QStringList{"lblTotal"};
    // The history window shows a plain list of six columns rather than rank, key and subtotal.
    QTest::newRow("history")
        << "借还历史记录"
        << "FrmLoanHistory"
        << "借还历史记录" << QSize(784, 562)
        << QStringList{"btnLoan", "btnExport", "btnRetu", "sg", "deStartDate", "deEndDate"}
        << QStringList{"btnLoan=借书历史", "btnRetu=还书历史", "btnExport=导出Excel"}
        << QStringList{"借书日期", "还书日期", "图书证号", "姓名", "题名", "索取号"}
        << QStringList{"lblTotal"};
    // Here the caption differs from the tree leaf, there are two totals labels, and there are no
    // date edits, so the date block in opens() is skipped.
    QTest::newRow("distribution") << "借阅数量分布"
                                  << "FrmLoanDistribute"
                                  << "借阅数量分布(未还图书)" << QSize(779, 562)
                                  << QStringList{"sg", "btnStat", "memList", "btnExport", "cbRank"}
                                  << QStringList{"btnStat=分布统计", "btnExport=导出Excel"}
                                  << QStringList{"图书证号", "姓名", "班级"}
                                  << QStringList{"lblTotalLoanReaders", "lblTotalLoanBooks"};
}

// Opens the row's window with no database and checks its caption, size, focus order, captions,
// empty grid, zeroed totals and default inputs, then hands it to the shared export, close and
// reopen check.
void TestGuiLoanReports::opens() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QStringList, tabs);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, totals);

    // open finds the window through the report tree leaf and the window's object name; a null
    // result fails the row here before any control is read.
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->size(), size);
    // tabOrder returns the given names in the order focus actually visits them, so equality with
    // the input proves both that every control is reachable and that the sequence matches.
    QCOMPARE(tabOrder(w, tabs), tabs);
    // Each "name=caption" entry is checked against the control of that name.
    checkButtons(w, buttons);

    auto* view = control<GridView>(w, "sg");
    QVERIFY(view);
    QCOMPARE(headerTexts(*view->grid()), headers);
    // The fixed-row colour value must match this exact number in every window.
    QCOMPARE(view->grid()->fixedColor(), 8500947u);
    // Every totals label starts at "0" and is bold before any run.
    for (const QString& t : totals) {
        auto* label = control<QLabel>(w, t);
        QVERIFY2(label, qPrintable(t));
        QCOMPARE(label->text(), QStringLiteral("0"));
        QVERIFY(label->font().bold());
    }

    // Only windows with deStartDate reach this block; each such row in opens_data also lists
    // deEndDate, which is read here without a null check.
    if (auto* start = control<QDateEdit>(w, "deStartDate")) {
        auto* end = control<QDateEdit>(w, "deEndDate");
        QCOMPARE(start->date(), QDate(2024, 2, 29));
        QCOMPARE(end->date(), today());
        // The start date uses a calendar popup and slash-separated display, so its text differs
        // from the yyyy-MM-dd form used in chart titles.
        QVERIFY(start->calendarPopup());
        QCOMPARE(start->displayFormat(), QStringLiteral("yyyy/MM/dd"));
        QCOMPARE(start->text(), QStringLiteral("2024/02/29"));
    }
    // rbMonth exists only in the date window, where it is the default grouping.
    if (auto* month = control<QRadioButton>(w, "rbMonth"))
        QVERIFY(month->isChecked());
    if (auto* rank = control<QComboBox>(w, "cbRank")) {
        // Without a database the reader types cannot be read: the two-line message, and the
        // list holds only "全部".
        QCOMPARE(rank->count(), 1);
        QCOMPARE(rank->currentText(), QStringLiteral("全部"));
        // Exactly one message: the failed read of reader types reports once, not once per control.
        QCOMPARE(reporter.messages.size(), 1);
        QVERIFY(reporter.messages[0].startsWith(QStringLiteral("异常类名：")));
    } else {
        // Windows without cbRank do not touch the database on opening, so no message may appear.
        QVERIFY(reporter.messages.isEmpty());
    }
    if (name == QLatin1String("FrmLoanDepartment")) {
        // Placed centred over the main window's client area.
        QMdiSubWindow* sub = subWindowOf(w);
        const QPoint centre = sub->mdiArea()->viewport()->rect().center();
        QVERIFY((sub->geometry().center() - centre).manhattanLength() <= 2);
        // The width set on the grid's column 1 must also reach the view's column 1, showing the
        // view takes its widths from the grid.
        QCOMPARE(view->grid()->colWidth(1), 480);
        QCOMPARE(view->columnWidth(1), 480);
        QCOMPARE(view->grid()->colWidth(2), 60);
    }

    // Export, close and reopen end every row, so they also run on the window as it was left by the
    // checks above.
    checkExportCloseAndReopen(w, leaf, name);
}

void TestGuiLoanReports::failedRunKeepsRowsAndReportsTheError() {
    // Without a database the run fails: the error reaches the top-level error report, the
    // window stays open, headers written before the open are the new ones, total unchanged.
    QWidget* w = open("按借还日期分类", "FrmLoanDate");
    QVERIFY(w);
    // Picking rbHour before the run shows that the header is rewritten from the grouping before
    // the failing database open: column 1 becomes "小时" instead of the opening text "月份|星期|小时".
    control<QRadioButton>(w, "rbHour")->click();
    clickAndWait(w, QStringLiteral("btnRetu"));
    // The failure reaches the reporter exactly once, and the window remains an MDI child instead
    // of closing.
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY(findMdiChild("FrmLoanDate"));
    auto* view = control<GridView>(w, "sg");
    QCOMPARE(headerTexts(*view->grid()), QStringList({"排序", "小时", "小计"}));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("0"));
}

namespace {
// What the core gives for the same inputs as the window's defaults.
ResultGrid* expectedRun(ReportRun& run, const QString& id) {
    // The range uses the same defaults the window's date edits start with, so the core run and the
    // window's run cover the same period.
    const QDate s = DefaultRangeStart(), e = DefaultRangeEnd();
    // prepare is called before run on the same ReportRun, matching the order the window's own run
    // follows.
    run.prepare();
    // Each branch mirrors the radio and button chosen for that tag in runsOnTheDemoDatabase_data:
    // "date" picks rbWeek then btnRetu, so the job asks for returns grouped by weekday.
    if (id == "date")
        run.run(LoanDateJob(LoanEvent::Return, DateGroup::Weekday, s, e));
    else if (id == "station")
        run.run(LoanStationJob(LoanEvent::Loan, s, e));
    else if (id == "department")
        run.run(LoanDepartmentJob(LoanEvent::NotReturned, s, e, QString()));
    else if (id == "book class")
        run.run(LoanBookClassJob(s, e));
    else if (id == "history")
        run.run(LoanHistoryJob(LoanEvent::Return, s, e));
    else
        run.run(LoanDistributeJob(QString()));
    // The returned grid belongs to run and is only valid while the caller's ReportRun lives.
    return &run.grid();
}

// Maps a data tag to the report's shape; any tag not listed, including "distribution", falls to
// the distribution shape, matching the final branch of expectedRun.
ReportShape shapeOf(const QString& id) {
    if (id == "date")
        return LoanDateShape();
    if (id == "station")
        return LoanStationShape();
    if (id == "department")
        return LoanDepartmentShape();
    if (id == "book class")
        return LoanBookClassShape();
    if (id == "history")
        return LoanHistoryShape();
    return LoanDistributeShape();
}
} // namespace

// The row tags are read back through currentDataTag in runsOnTheDemoDatabase, so they must match
// the ids tested in expectedRun and shapeOf.
void TestGuiLoanReports::runsOnTheDemoDatabase_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("button");
    // An empty radio keeps the window's default grouping; only the date row picks one.
    QTest::newRow("date") << "按借还日期分类"
                          << "FrmLoanDate"
                          << "rbWeek"
                          << "btnRetu";
    QTest::newRow("station") << "按借还站点分类"
                             << "FrmLoanStation"
                             << ""
                             << "btnLoan";
    QTest::newRow("department") << "按部门分类"
                                << "FrmLoanDepartment"
                                << ""
                                << "btnNotReturn";
    QTest::newRow("book class") << "按中图法分类"
                                << "FrmLoanBookClass"
                                << ""
                                << "btnLoan";
    QTest::newRow("history") << "借还历史记录"
                             << "FrmLoanHistory"
                             << ""
                             << "btnRetu";
    QTest::newRow("distribution") << "借阅数量分布"
                                  << "FrmLoanDistribute"
                                  << ""
                                  << "btnStat";
}

// Runs each report on the demo database through the window and compares grid, totals and view with
// a direct core run on the same inputs.
void TestGuiLoanReports::runsOnTheDemoDatabase() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, radio);
    QFETCH(QString, button);
    // The demo database lives for this function's scope, so the window's run and the core run
    // below see the same data.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    // With a database cbRank holds the reader types as well as "全部", which stays the current item;
    // item 0 carries a '#', the separator the chart tests split the type name on.
    if (auto* rank = control<QComboBox>(w, "cbRank")) {
        QVERIFY(rank->count() > 1);
        QCOMPARE(rank->currentText(), QStringLiteral("全部"));
        QVERIFY(rank->itemText(0).contains('#'));
    }
    if (!radio.isEmpty())
        control<QRadioButton>(w, radio)->click();
    // clickAndWait returns after the run started by the button has finished, so the grid can be
    // read straight away.
    clickAndWait(w, QString(button));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    QVERIFY(reporter.messages.isEmpty());

    // The window shows what the core gives for the same inputs.
    const QString id = QString::fromLatin1(QTest::currentDataTag());
    // The expected run is built from the same shape the window uses, so column layout and totals
    // labels line up.
    ReportRun expected(shapeOf(id));
    const ResultGrid* want = expectedRun(expected, id);
    auto* view = control<GridView>(w, "sg");
    const ResultGrid* got = view->grid();
    // More than two rows means the header plus at least two data rows, so an empty or single-row
    // result cannot pass the comparisons.
    QVERIFY(got->rowCount() > 2);
    QCOMPARE(got->rowCount(), want->rowCount());
    QCOMPARE(got->colCount(), want->colCount());
    for (int r = 0; r < got->rowCount(); ++r)
        QCOMPARE(got->rowTexts(r), want->rowTexts(r));
    // Each total of the shape names its label; the window must show the core's text for it, and
    // none may still be "0".
    for (int i = 0; i < expected.totalCount(); ++i) {
        auto* label = control<QLabel>(w, expected.shape().totals[i].labelName);
        QCOMPARE(label->text(), expected.totalText(i));
        QVERIFY(label->text() != QStringLiteral("0"));
    }
    // The view shows the grid: rows, headers, widths.
    QCOMPARE(view->model()->rowCount(), got->rowCount() - 1);
    QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), got->cell(1, 0));
    QCOMPARE(view->columnWidth(1), got->colWidth(1));
    // Only the distribution window has memList; its lines equal the core's summary lines, whose
    // number equals the integer in column 3 of grid row 1.
    if (auto* memo = control<QPlainTextEdit>(w, "memList")) {
        QCOMPARE(memo->toPlainText().split('\n'), expected.summaryLines());
        QCOMPARE(expected.summaryLines().size(), got->cell(3, 1).toInt());
    }
}

// Sums the totals per reader type and compares them with the count for all types.
void TestGuiLoanReports::readerTypeNarrowsTheCount() {
    // Choosing a reader type narrows the count to it; "全部" counts every type.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open("按部门分类", "FrmLoanDepartment");
    QVERIFY(w);
    auto* rank = control<QComboBox>(w, "cbRank");
    auto* total = control<QLabel>(w, "lblTotal");
    // The first run uses the default "全部" entry and gives the overall count.
    clickAndWait(w, QStringLiteral("btnNotReturn"));
    const int all = total->text().toInt();
    int sum = 0;
    // The loop stops before the last item, treating it as the all-types entry so it is not added
    // to the sum.
    for (int i = 0; i + 1 < rank->count(); ++i) {
        rank->setCurrentIndex(i);
        clickAndWait(w, QStringLiteral("btnNotReturn"));
        sum += total->text().toInt();
    }
    QVERIFY(reporter.errors.isEmpty());
    // A positive overall count keeps the final comparison from passing as zero equals zero.
    QVERIFY(all > 0);
    QCOMPARE(sum, all);
}

TAMBRIX_GUI_TEST_MAIN(TestGuiLoanReports)
#include "tst_gui_loan_reports.moc"
