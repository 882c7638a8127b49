// The six loan report windows, opened from the report tree: their shape, defaults, tab order,
// a failed run, and runs on the demo database with their grids and totals.

#include "GuiTestBase.h"

#include "db/ADOHelper.h"
#include "db/Clock.h"
#include "report/GuiExport.h"
#include "report/GuiGridView.h"
#include "report/ResultGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {
const QDate kToday(2024, 3, 31);

QStringList headerTexts(const ResultGrid& grid) {
    return grid.rowTexts(0);
}

// The names of the listed controls in the order the Tab key visits them.
QStringList tabOrder(QWidget* window, const QStringList& names) {
    QStringList order;
    QWidget* first = window->findChild<QWidget*>(names.first());
    QWidget* w = first;
    do {
        if (names.contains(w->objectName()) && !order.contains(w->objectName()))
            order.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != first && order.size() < names.size());
    return order;
}
} // namespace

class TestGuiLoanReports : public GuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opens_data();
    void opens();
    void failedRunKeepsRowsAndReportsTheError();

private:
    QWidget* open(const QString& leaf, const QString& name);
    QTemporaryDir m_dir;
};

void TestGuiLoanReports::initTestCase() {
    // No database: config.ini in an empty folder.
    SetConfigFilePath(m_dir.filePath(QStringLiteral("config.ini")));
    SetWorkbookOpener([](const QString&) { return true; });
    SetExportFolder(m_dir.path());
}

void TestGuiLoanReports::init() {
    SetCurrentDateTime(QDateTime(kToday, QTime(10, 0)));
    openMainWindow();
}

void TestGuiLoanReports::cleanup() {
    closeMainWindow();
}

QWidget* TestGuiLoanReports::open(const QString& leaf, const QString& name) {
    if (!clickLeaf(leaf))
        return nullptr;
    return findMdiChild(name);
}

void TestGuiLoanReports::opens_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("tabs");    // the tab order, every control named
    QTest::addColumn<QStringList>("buttons"); // name=caption
    QTest::addColumn<QStringList>("headers"); // row 0 after opening
    QTest::addColumn<QStringList>("totals");  // value label names

    QTest::newRow("date") << "按借还日期分类"
                          << "FrmLoanDate"
                          << "按借还日期分类" << QSize(834, 562)
                          << QStringList{"btnLoan", "btnRetu",     "btnExport",
                                         "sg",      "deStartDate", "deEndDate",
                                         "rbMonth", "rbWeek",      "rbHour"}
                          << QStringList{"btnLoan=借书统计",    "btnRetu=还书统计",
                                         "btnExport=导出Excel", "rbMonth=按月份分类",
                                         "rbWeek=按星期分类",   "rbHour=按小时分类"}
                          << QStringList{"", "", ""} << QStringList{"lblTotal"};
    QTest::newRow("station") << "按借还站点分类"
                             << "FrmLoanStation"
                             << "按借还站点分类" << QSize(784, 562)
                             << QStringList{"btnLoan", "btnRetu",     "btnExport",
                                            "sg",      "deStartDate", "deEndDate"}
                             << QStringList{"btnLoan=借书站点", "btnRetu=还书站点",
                                            "btnExport=导出Excel"}
                             << QStringList{"排名", "借书站点|还书站点", "小计"}
                             << QStringList{"lblTotal"};
    QTest::newRow("department") << "按部门分类"
                                << "FrmLoanDepartment"
                                << "按部门分类" << QSize(624, 442)
                                << QStringList{"sg",        "btnLoan", "btnNotReturn", "btnRetu",
                                               "btnExport", "cbRank",  "deStartDate",  "deEndDate"}
                                << QStringList{"btnLoan=借书统计", "btnRetu=还书统计",
                                               "btnNotReturn=未还图书统计", "btnExport=导出Excel"}
                                << QStringList{"排名", "部门名称", "小计"}
                                << QStringList{"lblTotal"};
    QTest::newRow("book class") << "按中图法分类"
                                << "FrmLoanBookClass"
                                << "按中图法分类" << QSize(624, 442)
                                << QStringList{"btnLoan", "sg", "btnExport", "deStartDate",
                                               "deEndDate"}
                                << QStringList{"btnLoan=借书统计", "btnExport=导出Excel"}
                                << QStringList{"排名", "中图法分类", "小计"}
                                << QStringList{"lblTotal"};
    QTest::newRow("history")
        << "借还历史记录"
        << "FrmLoanHistory"
        << "借还历史记录" << QSize(784, 562)
        << QStringList{"btnLoan", "btnExport", "btnRetu", "sg", "deStartDate", "deEndDate"}
        << QStringList{"btnLoan=借书历史", "btnRetu=还书历史", "btnExport=导出Excel"}
        << QStringList{"借书日期", "还书日期", "图书证号", "姓名", "题名", "索取号"}
        << QStringList{"lblTotal"};
    QTest::newRow("distribution") << "借阅数量分布"
                                  << "FrmLoanDistribute"
                                  << "借阅数量分布(未还图书)" << QSize(779, 562)
                                  << QStringList{"sg", "btnStat", "memList", "btnExport", "cbRank"}
                                  << QStringList{"btnStat=分布统计", "btnExport=导出Excel"}
                                  << QStringList{"图书证号", "姓名", "班级"}
                                  << QStringList{"lblTotalLoanReaders", "lblTotalLoanBooks"};
}

void TestGuiLoanReports::opens() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QStringList, tabs);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, totals);

    QWidget* w = open(leaf, name);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->size(), size);
    QCOMPARE(tabOrder(w, tabs), tabs);
    for (const QString& b : buttons) {
        const QStringList parts = b.split('=');
        auto* button = control<QAbstractButton>(w, parts[0]);
        QVERIFY2(button, qPrintable(parts[0]));
        QCOMPARE(button->text(), parts[1]);
    }

    auto* view = control<GridView>(w, "sg");
    QVERIFY(view);
    QCOMPARE(headerTexts(*view->grid()), headers);
    QCOMPARE(view->grid()->fixedColor(), 8500947u);
    for (const QString& t : totals) {
        auto* label = control<QLabel>(w, t);
        QVERIFY2(label, qPrintable(t));
        QCOMPARE(label->text(), QStringLiteral("0"));
        QVERIFY(label->font().bold());
    }

    if (auto* start = control<QDateEdit>(w, "deStartDate")) {
        auto* end = control<QDateEdit>(w, "deEndDate");
        QCOMPARE(start->date(), QDate(2024, 2, 29));
        QCOMPARE(end->date(), kToday);
        QVERIFY(start->calendarPopup());
        QCOMPARE(start->displayFormat(), QStringLiteral("yyyy/MM/dd"));
        QCOMPARE(start->text(), QStringLiteral("2024/02/29"));
    }
    if (auto* month = control<QRadioButton>(w, "rbMonth"))
        QVERIFY(month->isChecked());
    if (auto* rank = control<QComboBox>(w, "cbRank")) {
        // Without a database the reader types cannot be read: the two-line message, and the
        // list holds only "全部".
        QCOMPARE(rank->count(), 1);
        QCOMPARE(rank->currentText(), QStringLiteral("全部"));
        QCOMPARE(reporter.messages.size(), 1);
        QVERIFY(reporter.messages[0].startsWith(QStringLiteral("异常类名：")));
    } else {
        QVERIFY(reporter.messages.isEmpty());
    }
    if (name == QLatin1String("FrmLoanDepartment")) {
        QCOMPARE(view->grid()->colWidth(1), 480);
        QCOMPARE(view->columnWidth(1), 480);
        QCOMPARE(view->grid()->colWidth(2), 60);
    }

    // The export button writes the grid as it stands.
    control<QPushButton>(w, "btnExport")->click();
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

    // Closing frees the window; the next click opens a fresh one.
    QPointer<QWidget> old = w;
    closeMdiChild(w);
    QVERIFY(old.isNull());
    QVERIFY(open(leaf, name));
}

void TestGuiLoanReports::failedRunKeepsRowsAndReportsTheError() {
    // Without a database the run fails: the error reaches the top-level error report, the
    // window stays open, headers written before the open are the new ones, total unchanged.
    QWidget* w = open("按借还日期分类", "FrmLoanDate");
    QVERIFY(w);
    control<QRadioButton>(w, "rbHour")->click();
    control<QPushButton>(w, "btnRetu")->click();
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY(findMdiChild("FrmLoanDate"));
    auto* view = control<GridView>(w, "sg");
    QCOMPARE(headerTexts(*view->grid()), QStringList({"排序", "小时", "小计"}));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("0"));
}

TAMBRIX_GUI_TEST_MAIN(TestGuiLoanReports)
#include "tst_gui_loan_reports.moc"
