// The six reader statistics and ranking windows, opened from the report tree: their shape,
// inputs and defaults, tab order, export, and a run that fails without a database.

#include "ReportWindowTest.h"

#include "common/DemoFixture.h"
#include "core/Clock.h"
#include "db/ADOHelper.h"
#include "gui/GuiExport.h"
#include "gui/GuiGridView.h"
#include "report/CardNoStatus.h"
#include "report/ResultGrid.h"
#include "reports/AllReaders.h"
#include "reports/Balance.h"
#include "reports/NeverLoan.h"
#include "reports/NowLoan.h"
#include "reports/TopBooks.h"
#include "reports/TopReaders.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

// Registering ReportShape as a metatype lets QTest::addColumn<ReportShape> in runsOnDemo_data
// carry a shape in each data row; without it that column would not compile.
Q_DECLARE_METATYPE(ReportShape)

namespace {} // namespace

// Each private slot is a QtTest test function, and every slot ending in _data supplies the rows
// for the test of the same name; setup, opening windows and control lookup come from
// ReportWindowTest.
class TestReaderWindows : public ReportWindowTest {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opens_data();
    void opens();
    void allReadersLists();
    void balanceInputs();
    void failedRunKeepsTotals_data();
    void failedRunKeepsTotals();
    void runsOnDemo_data();
    void runsOnDemo();
    void allReadersFiltersOnDemo();
    void balanceOnDemo();
};

// initTestCase runs once, before the first test function.
void TestReaderWindows::initTestCase() {
    setUpOnce();
}

// init runs before each test function and again before each data row of a data-driven test, so
// every row starts from the same state.
void TestReaderWindows::init() {
    setUpEach();
}

// Closing the main window after each test or row means no MDI child survives into the next one.
void TestReaderWindows::cleanup() {
    closeMainWindow();
}

// Each row describes one window as it looks right after opening. Entries in "buttons" and "totals"
// are split on '=' in opens, so the names and texts in them must not contain another '='.
void TestReaderWindows::opens_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("tabs");    // the tab order, every control named
    QTest::addColumn<QStringList>("buttons"); // name=caption
    QTest::addColumn<QStringList>("labels");  // plain labels the window shows
    QTest::addColumn<QStringList>("headers"); // row 0 after opening
    QTest::addColumn<QStringList>("totals");  // value label=initial text

    QTest::newRow("all readers") << "全部读者统计"
                                 << "FrmAllReaders"
                                 << "全部读者人数统计" << QSize(834, 562)
                                 << QStringList{"btnStat", "sg",       "btnExport",
                                                "cbRank",  "cbPrefix", "cbStatus"}
                                 << QStringList{"btnStat=统计", "btnExport=导出Excel"}
                                 << QStringList{"读者类型 :", "年级[证号前缀]：", "证号状态：",
                                                "总计:"}
                                 << QStringList{"部门号", "院系", "读者人数"}
                                 << QStringList{"lblTotal=0"};
    // The two loan windows share one layout (grid, one run button, export) and differ only in
    // caption and third header.
    QTest::newRow("now loan") << "当前有借阅的读者"
                              << "FrmNowLoan"
                              << "当前有借阅的读者" << QSize(784, 562)
                              << QStringList{"sg", "btnLoan", "btnExport"}
                              << QStringList{"btnLoan=统计", "btnExport=导出Excel"}
                              << QStringList{"总计:"}
                              << QStringList{"排名", "院系", "有借阅的读者人数"}
                              << QStringList{"lblTotal=0"};
    QTest::newRow("never loan") << "从未借阅过的读者"
                                << "FrmNeverLoan"
                                << "从未借阅过的读者" << QSize(784, 562)
                                << QStringList{"sg", "btnLoan", "btnExport"}
                                << QStringList{"btnLoan=统计", "btnExport=导出Excel"}
                                << QStringList{"总计:"}
                                << QStringList{"排名", "院系", "从未借阅过的读者人数"}
                                << QStringList{"lblTotal=0"};
    // The two ranking windows are the only rows with date edits, which is what makes the date
    // check in opens run for them.
    QTest::newRow("top readers") << "读者借阅排行榜"
                                 << "FrmTopReaders"
                                 << "读者借阅排行榜" << QSize(784, 562)
                                 << QStringList{"btnTop", "btnExport", "sg", "deStartDate",
                                                "deEndDate"}
                                 << QStringList{"btnTop=排行榜", "btnExport=导出Excel"}
                                 << QStringList{"借书总计:", "借/还书日期 :", "至"}
                                 << QStringList{"排名", "姓名", "图书证号", "班级", "小计"}
                                 << QStringList{"lblTotal=0"};
    QTest::newRow("top books") << "热门图书排行榜"
                               << "FrmTopBooks"
                               << "热门图书排行榜" << QSize(784, 562)
                               << QStringList{"btnTop", "btnExport", "sg", "deStartDate",
                                              "deEndDate"}
                               << QStringList{"btnTop=排行榜", "btnExport=导出Excel"}
                               << QStringList{"借阅总次数:", "借/还书日期 :", "至"}
                               << QStringList{"排名", "题名", "小计"} << QStringList{"lblTotal=0"};
    // The balance window is the only row with a search edit and two totals; the money total starts
    // with two decimals.
    QTest::newRow("balance") << "欠款查询"
                             << "FrmBalance"
                             << "欠款查询" << QSize(784, 562)
                             << QStringList{"btnSearch", "sg", "btnExport", "btnAll", "edKeyword"}
                             << QStringList{"btnSearch=精确查询", "btnAll=全部欠款",
                                            "btnExport=导出Excel"}
                             << QStringList{"余额：负数为欠款，正数为存款。",
                                            "图书证号 :", "总计:", "欠款总额:"}
                             << QStringList{"图书证号", "姓名", "院系", "班级", "余额", "状态"}
                             << QStringList{"lblTotal=0", "lblTotalMoney=0.00"};
}

void TestReaderWindows::opens() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QStringList, tabs);
    QFETCH(QStringList, buttons);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, totals);

    // open returns null when the window cannot be found, and QVERIFY then ends the row before any
    // dereference.
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->size(), size);
    // tabOrder is given the expected names and must return them in the same order, so a swapped or
    // unnamed control fails here.
    QCOMPARE(tabOrder(w, tabs), tabs);
    checkButtons(w, buttons);
    // Each expected label must appear among the window's texts; other labels may also be present.
    const QStringList shown = labelTexts(w);
    for (const QString& l : labels)
        QVERIFY2(shown.contains(l), qPrintable(l));

    auto* view = control<GridView>(w, "sg");
    QVERIFY(view);
    // Before any run, row 0 of the grid holds only the column headers.
    QCOMPARE(view->grid()->rowTexts(0), headers);
    QCOMPARE(view->grid()->name(), QStringLiteral("sg"));
    QCOMPARE(view->grid()->fixedColor(), 8500947u);
    // Each entry is split into label name and text: "lblTotalMoney=0.00" gives label
    // lblTotalMoney, which must show "0.00" in a bold font.
    for (const QString& t : totals) {
        const QStringList parts = t.split('=');
        auto* label = control<QLabel>(w, parts[0]);
        QVERIFY2(label, qPrintable(parts[0]));
        QCOMPARE(label->text(), parts[1]);
        QVERIFY(label->font().bold());
    }
    // control returns null for windows without a start date, so this block runs only for the two
    // ranking windows; the end date must match the test clock's today().
    if (auto* start = control<QDateEdit>(w, "deStartDate")) {
        QCOMPARE(start->date(), QDate(2024, 2, 29));
        QCOMPARE(control<QDateEdit>(w, "deEndDate")->date(), today());
    }
    // The title column of the top-books grid is checked in both the grid and the view, so the two
    // must stay in step.
    if (name == QLatin1String("FrmTopBooks")) {
        QCOMPARE(view->grid()->colWidth(1), 560);
        QCOMPARE(view->columnWidth(1), 560);
    }
    // Only the all-readers window reads reader types, and fails without a database.
    QCOMPARE(reporter.messages.size(), name == QLatin1String("FrmAllReaders") ? 1 : 0);

    // This check comes last because it closes the window and opens it again.
    checkExportCloseAndReopen(w, leaf, name);
}

void TestReaderWindows::allReadersLists() {
    // Without a database the reader-type combo falls back to the single choice "全部".
    QWidget* w = open("全部读者统计", "FrmAllReaders");
    QVERIFY(w);
    auto* rank = control<QComboBox>(w, "cbRank");
    auto* prefix = control<QComboBox>(w, "cbPrefix");
    auto* status = control<QComboBox>(w, "cbStatus");
    QVERIFY(rank && prefix && status);
    QCOMPARE(comboItems(rank), QStringList{"全部"});
    // The expected prefix list is "全部" followed by one item per year of the loop, in ascending
    // order.
    QStringList years{"全部"};
    for (int y = 2005; y <= 2024; ++y)
        years.append(QString::number(y));
    QCOMPARE(comboItems(prefix), years);
    QCOMPARE(prefix->currentIndex(), 0);
    // The status items come from the shared StatusChoiceItems list; the count and the text of item
    // 13 pin down its length and position. The default text ends in a blank.
    QCOMPARE(comboItems(status), StatusChoiceItems());
    QCOMPARE(status->count(), 18);
    QCOMPARE(status->currentText(), QStringLiteral("全部 "));
    QCOMPARE(status->itemText(13), QStringLiteral(" 96#挂失 & 失效"));
    // None of the three combos may be editable, so only the listed choices can be picked.
    for (QComboBox* c : {rank, prefix, status})
        QVERIFY(!c->isEditable());
}

// The keyword is typed with blanks around it; after the search fails for lack of a database, the
// edit must still hold exactly what was typed, blanks included.
void TestReaderWindows::balanceInputs() {
    QWidget* w = open("欠款查询", "FrmBalance");
    QVERIFY(w);
    auto* keyword = control<QLineEdit>(w, "edKeyword");
    QVERIFY(keyword);
    QVERIFY(keyword->text().isEmpty());
    // A failed search keeps the keyword in the edit.
    QTest::keyClicks(keyword, QStringLiteral(" 0512345 "));
    clickAndWait(w, QStringLiteral("btnSearch"));
    QCOMPARE(reporter.errors.size(), 1);
    QCOMPARE(keyword->text(), QStringLiteral(" 0512345 "));
}

// Each row pairs a window with the button that runs it; the balance window is run through "全部欠款".
void TestReaderWindows::failedRunKeepsTotals_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::newRow("all readers") << "全部读者统计"
                                 << "FrmAllReaders"
                                 << "btnStat";
    QTest::newRow("now loan") << "当前有借阅的读者"
                              << "FrmNowLoan"
                              << "btnLoan";
    QTest::newRow("never loan") << "从未借阅过的读者"
                                << "FrmNeverLoan"
                                << "btnLoan";
    QTest::newRow("top readers") << "读者借阅排行榜"
                                 << "FrmTopReaders"
                                 << "btnTop";
    QTest::newRow("top books") << "热门图书排行榜"
                               << "FrmTopBooks"
                               << "btnTop";
    QTest::newRow("balance, all") << "欠款查询"
                                  << "FrmBalance"
                                  << "btnAll";
}

void TestReaderWindows::failedRunKeepsTotals() {
    // Without a database the run fails: the error reaches the top-level error report, the
    // window stays open, the total and the grid keep what they showed.
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, button);
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    // The headers are captured before the click so the grid can be compared after the failed run.
    const QStringList headers = control<GridView>(w, "sg")->grid()->rowTexts(0);
    clickAndWait(w, QString(button));
    QCOMPARE(reporter.errors.size(), 1);
    // A non-null result shows the window was not closed by the error.
    QVERIFY(findMdiChild(name));
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("0"));
    QCOMPARE(control<GridView>(w, "sg")->grid()->rowTexts(0), headers);
}

// The job column indexes the jobs array built in runsOnDemo, so the row order here must match that
// array's order.
void TestReaderWindows::runsOnDemo_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<ReportShape>("shape");
    QTest::addColumn<int>("job"); // which job the core runs for comparison
    QTest::newRow("all readers") << "全部读者统计"
                                 << "FrmAllReaders"
                                 << "btnStat" << AllReadersShape() << 0;
    QTest::newRow("now loan") << "当前有借阅的读者"
                              << "FrmNowLoan"
                              << "btnLoan" << NowLoanShape() << 1;
    QTest::newRow("never loan") << "从未借阅过的读者"
                                << "FrmNeverLoan"
                                << "btnLoan" << NeverLoanShape() << 2;
    QTest::newRow("top readers") << "读者借阅排行榜"
                                 << "FrmTopReaders"
                                 << "btnTop" << TopReadersShape() << 3;
    QTest::newRow("top books") << "热门图书排行榜"
                               << "FrmTopBooks"
                               << "btnTop" << TopBooksShape() << 4;
    QTest::newRow("balance, all arrears") << "欠款查询"
                                          << "FrmBalance"
                                          << "btnAll" << BalanceShape() << 5;
}

void TestReaderWindows::runsOnDemo() {
    // Each window, run with its defaults on the demo database, shows what the core's run of
    // the same job gives: the same rows and totals.
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(ReportShape, shape);
    QFETCH(int, job);
    // The demo database is set up before the window opens, so anything the window reads when it
    // opens comes from the demo.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    clickAndWait(w, QString(button));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

    // The core runs the ranking jobs over the default range, the same one the untouched date edits
    // hold.
    const QDate start = DefaultRangeStart();
    const QDate end = DefaultRangeEnd();
    // Empty strings give the all-readers job no type, prefix or status filter, matching the "全部"
    // choices the window starts with.
    const ReportJob jobs[] = {AllReadersJob(QString(), QString(), QString()),
                              NowLoanJob(),
                              NeverLoanJob(),
                              TopReadersJob(start, end),
                              TopBooksJob(start, end),
                              BalanceAllJob()};
    ReportRun expected(shape);
    expected.prepare();
    expected.run(jobs[job]);
    const ResultGrid* shown = control<GridView>(w, "sg")->grid();
    // More than two rows guards against both sides agreeing on an empty result.
    QVERIFY(shown->rowCount() > 2);
    // Rows are compared before the count, so a mismatch reports the first row that differs.
    for (int r = 0; r < expected.grid().rowCount(); ++r)
        QCOMPARE(shown->rowTexts(r), expected.grid().rowTexts(r));
    QCOMPARE(shown->rowCount(), expected.grid().rowCount());
    // Totals are paired by index: total i of the core run must match the label that
    // shape.totals[i] names.
    for (int i = 0; i < expected.totalCount(); ++i)
        QCOMPARE(control<QLabel>(w, shape.totals[static_cast<size_t>(i)].labelName)->text(),
                 expected.totalText(i));
    // 101 rows means one header row plus 100 data rows, so the ranking windows stop at 100
    // entries.
    if (job == 3 || job == 4)
        QCOMPARE(shown->rowCount(), 101); // the demo's last month has more than 100
}

void TestReaderWindows::allReadersFiltersOnDemo() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open("全部读者统计", "FrmAllReaders");
    QVERIFY(w);
    auto* rank = control<QComboBox>(w, "cbRank");
    // With the demo loaded, the combo lists the reader types before "全部", and "全部" stays selected.
    QVERIFY(rank->count() > 1); // the demo's reader types, then "全部"
    QCOMPARE(rank->currentText(), QStringLiteral("全部"));
    // The type is reduced to its text before the first '#'; with an item shaped like " 96#挂失 &
    // 失效", section would give " 96".
    const QString firstType = rank->itemText(0);
    rank->setCurrentIndex(0);
    control<QComboBox>(w, "cbPrefix")->setCurrentText(QStringLiteral("2024"));
    // Index 1 of the status combo is the item whose filter is " and  p.Status = 0", the same
    // filter passed to the core job below.
    control<QComboBox>(w, "cbStatus")->setCurrentIndex(1); // "0#正常"
    clickAndWait(w, QStringLiteral("btnStat"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

    ReportRun expected(AllReadersShape());
    expected.run(AllReadersJob(RankFilterLine(firstType.section('#', 0, 0)), QStringLiteral("2024"),
                               QStringLiteral(" and  p.Status = 0")));
    // A positive total guards against two empty results matching.
    QVERIFY(expected.totalText(0).toInt() > 0);
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), expected.totalText(0));
    const ResultGrid* shown = control<GridView>(w, "sg")->grid();
    QCOMPARE(shown->rowCount(), expected.grid().rowCount());
    // Row 1 is the first data row under the headers.
    QCOMPARE(shown->rowTexts(1), expected.grid().rowTexts(1));
}

void TestReaderWindows::balanceOnDemo() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open("欠款查询", "FrmBalance");
    QVERIFY(w);
    auto* keyword = control<QLineEdit>(w, "edKeyword");
    auto* total = control<QLabel>(w, "lblTotal");
    auto* money = control<QLabel>(w, "lblTotalMoney");
    const ResultGrid* shown = control<GridView>(w, "sg")->grid();

    // Arrears are negative balances, as the window's own label says, so the money total after
    // "全部欠款" starts with '-'.
    clickAndWait(w, QStringLiteral("btnAll"));
    QVERIFY(total->text().toInt() > 0);
    QVERIFY(money->text().startsWith('-'));
    // cell takes the column first: column 0 (图书证号) of row 1, the first reader listed.
    const QString card = shown->cell(0, 1);

    // The edit is ignored by "全部欠款"; the exact search finds the one reader.
    keyword->setText(QStringLiteral("  ") + card + QStringLiteral(" "));
    clickAndWait(w, QStringLiteral("btnSearch"));
    QCOMPARE(total->text(), QStringLiteral("1"));
    // Two rows are the header and the one reader found.
    QCOMPARE(shown->rowCount(), 2);
    QCOMPARE(shown->cell(0, 1), card);

    // A quote in the keyword stays inside the literal: nothing found, no error.
    keyword->setText(QStringLiteral("x' or '1'='1"));
    clickAndWait(w, QStringLiteral("btnSearch"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    QCOMPARE(total->text(), QStringLiteral("0"));
    QCOMPARE(money->text(), QStringLiteral("0.00"));
    // An empty result still leaves two rows, the header and one row of six empty cells.
    QCOMPARE(shown->rowCount(), 2);
    QCOMPARE(shown->rowTexts(1), QStringList(6, QString()));
}

TAMBRIX_GUI_TEST_MAIN(TestReaderWindows)
#include "tst_reader_windows.moc"
