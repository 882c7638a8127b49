// The course of a report run shared by every report: copy, ranks, the three kinds of total,
// the auto-size rule, summaries, failures; and the shared inputs (dates, reader types).

#include "ReportTestUtil.h"
#include "common/DemoFixture.h"
#include "common/RecordingReporter.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "report/CardNoStatus.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"
#include "report/SGridHelper.h"
#include "reports/AllReaders.h"
#include "reports/LoanDate.h"
#include "reports/LoanDepartment.h"
#include "reports/NowLoan.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// QtTest data columns and QFETCH accept only types known to the meta-type system, so each of these
// four enums and structs is declared here before the data functions add columns of them.
Q_DECLARE_METATYPE(TotalKind)
Q_DECLARE_METATYPE(AutoSizeRule)
Q_DECLARE_METATYPE(ReportShape)
Q_DECLARE_METATYPE(ReportJob)

namespace {
// Builds a three-column shape with one total, "lblTotal", of the given kind over the given grid
// column. The course and empty-result tests share it, so the header texts "排名", "名称" and "小计" are
// what every grid made from it shows in row 0 after prepare.
ReportShape shapeOf(int firstColumn, bool rank, TotalKind kind, int column, AutoSizeRule rule) {
    ReportShape s;
    s.columns = 3;
    s.headers = {QStringLiteral("排名"), QStringLiteral("名称"), QStringLiteral("小计")};
    s.firstColumn = firstColumn;
    s.rankNumbers = rank;
    s.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), kind, column}};
    s.autoSize = rule;
    return s;
}

// Summary function for summaryLines: it subtracts one from the row count for the header row. A
// grid with two data rows yields "rows 2".
QStringList countLines(const ResultGrid& grid) {
    return {QStringLiteral("rows %1").arg(grid.rowCount() - 1)};
}
} // namespace

// Each private slot is a QtTest case. A slot ending in _data fills the table of rows that the slot
// of the same name runs once per row.
class TestReportRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void course_data();
    void course();
    void emptyResult_data();
    void emptyResult();
    void secondRunReplacesFirst();
    void sumDoesNotWrap();
    void sumOfNonIntegerFails();
    void amountStopsAtBadCell();
    void formatAmount_data();
    void formatAmount();
    void formatAmountUsesSystemSeparators();
    void headerBeyondDesignedColumns();
    void summaryLines();
    void prepareStylesAndSizes();
    void openFailureKeepsRowsAndTotals();
    void defaultRange_data();
    void defaultRange();
    void statementDates();
    void rankFilterLine_data();
    void rankFilterLine();
    void isRankCode_data();
    void isRankCode();
    void getRankMethod_data();
    void getRankMethod();
    void initRankWithoutDatabase();
    void whatTheRowsAreOf_data();
    void whatTheRowsAreOf();
    void monthsOfYearsAddedUp_data();
    void monthsOfYearsAddedUp();
};

// Runs before every test. A null date-time is passed to the clock override, and the default locale
// goes back to C. That undoes formatAmountUsesSystemSeparators' German locale, and the pinned
// clocks of defaultRange and whatTheRowsAreOf, before the next case.
void TestReportRun::init() {
    SetCurrentDateTime(QDateTime());
    QLocale::setDefault(QLocale::c());
}

void TestReportRun::course_data() {
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<bool>("rank");
    QTest::addColumn<TotalKind>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<AutoSizeRule>("rule");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QList<int>>("widths");

    // Three groups, two with equal counts: ranks are row positions, distinct.
    QTest::newRow("rank and sum") << 1 << true << TotalKind::Sum << 2 << AutoSizeRule::WithRecords
                                  << QStringList{"1|3|5", "2|1|5", "3|1234|2"} << "12"
                                  << QList<int>{20 * 2 + 3, 8 * 4 + 3, 20 * 2 + 3};
    // Rank off and first column 0: the three query columns fill the grid as they come. The count
    // total is the number of rows, 3. With the Never rule every column keeps the width of 64 that
    // prepare leaves.
    QTest::newRow("no rank, count, widths kept")
        << 0 << false << TotalKind::Count << -1 << AutoSizeRule::Never
        << QStringList{"3|5|x", "1|5|y", "12|2|z"} << "3" << QList<int>{64, 64, 64};
    // The amount over column 1 adds 5 + 5 + 2 = 12 and writes it with two decimals, "12.00".
    QTest::newRow("amount") << 0 << false << TotalKind::Amount << 1 << AutoSizeRule::WithRecords
                            << QStringList{"3|5|x", "1|5|y", "12|2|z"} << "12.00"
                            << QList<int>{20 * 2 + 3, 20 * 2 + 3, 20 * 2 + 3};
}

void TestReportRun::course() {
    QFETCH(int, firstColumn);
    QFETCH(bool, rank);
    QFETCH(TotalKind, kind);
    QFETCH(int, column);
    QFETCH(AutoSizeRule, rule);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    QFETCH(QList<int>, widths);

    // prepare comes before the spy, so the spy counts only the signal of the one show below.
    ReportRun run(shapeOf(firstColumn, rank, kind, column, rule));
    run.prepare();
    QSignalSpy spy(&run, &ReportRun::totalChanged);
    // With firstColumn 1, grid column 0 holds rank numbers, so the query gives only the two
    // remaining columns. With firstColumn 0 it gives all three.
    QueryResult q =
        firstColumn == 1
            ? MakeResult({"x", "Total"}, {{"3", "5"}, {"1", "5"}, {"1234", "2"}})
            : MakeResult({"a", "b", "c"}, {{"3", "5", "x"}, {"1", "5", "y"}, {"12", "2", "z"}});
    run.show(q);
    QCOMPARE(GridRows(run.grid()), rows);
    QCOMPARE(run.grid().cell(0, 0), QStringLiteral("排名"));
    QCOMPARE(run.totalText(0), total);
    // A single show emits totalChanged once, and the signal's second argument carries the same
    // text as totalText(0).
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), total);
    QCOMPARE(GridWidths(run.grid()), widths);
}

void TestReportRun::emptyResult_data() {
    QTest::addColumn<TotalKind>("kind");
    QTest::addColumn<AutoSizeRule>("rule");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("sized");
    QTest::newRow("sum") << TotalKind::Sum << AutoSizeRule::WithRecords << "0" << false;
    QTest::newRow("count") << TotalKind::Count << AutoSizeRule::Never << "0" << false;
    QTest::newRow("amount") << TotalKind::Amount << AutoSizeRule::WithRecords << "0.00" << false;
    QTest::newRow("sized also when empty")
        << TotalKind::Count << AutoSizeRule::Always << "0" << true;
}

void TestReportRun::emptyResult() {
    QFETCH(TotalKind, kind);
    QFETCH(AutoSizeRule, rule);
    QFETCH(QString, total);
    QFETCH(bool, sized);

    // Rank numbers and a sum over column 2, as in the first course row, so the empty result is
    // checked against a shape that does number its rows.
    ReportRun run(shapeOf(1, true, kind, 2, rule));
    run.prepare();
    QueryResult full = MakeResult({"x", "Total"}, {{"A", "7"}, {"B", "3"}});
    run.show(full);
    // A width that no sizing produces, set by hand. After the empty show it reveals whether the
    // run resized column 1: only the Always rule does.
    run.grid().setColWidth(1, 99);
    // Guards the test: the full run must have changed the total, or an unchanged total after the
    // empty run would prove nothing.
    QVERIFY(run.totalText(0) != EmptyTotalText(kind));

    QueryResult empty = MakeResult({"x", "Total"}, {});
    run.show(empty);
    // The header row and one blank row without a rank number.
    QCOMPARE(run.grid().rowCount(), 2);
    // The blank row has three empty cells. Column 0 carries no rank 1 although ranks are on.
    QCOMPARE(GridRows(run.grid()), QStringList{"||"});
    // cell takes the column first: column 1 of row 0 keeps the header "名称" after the empty run.
    QCOMPARE(run.grid().cell(1, 0), QStringLiteral("名称"));
    QCOMPARE(run.totalText(0), total);
    QCOMPARE(run.grid().colWidth(1), sized ? 20 * 2 + 3 : 99);
}

void TestReportRun::secondRunReplacesFirst() {
    ReportRun run(shapeOf(1, true, TotalKind::Sum, 2, AutoSizeRule::WithRecords));
    run.prepare();
    QueryResult first = MakeResult({"x", "Total"}, {{"A", "7"}, {"B", "3"}, {"C", "1"}});
    run.show(first);
    QueryResult second = MakeResult({"x", "Total"}, {{"D", "4"}});
    run.show(second);
    // The three rows of the first run are gone, and the rank count starts again at 1.
    QCOMPARE(GridRows(run.grid()), QStringList{"1|D|4"});
    // The total is that of the second run alone, 4, not 11.
    QCOMPARE(run.totalText(0), QStringLiteral("4"));
}

void TestReportRun::sumDoesNotWrap() {
    ReportRun run(shapeOf(1, true, TotalKind::Sum, 2, AutoSizeRule::Never));
    // Each value is the largest 32-bit signed int. Their sum, 4294967294, needs more than 32 bits.
    // No prepare call here, so show works on a run that was never prepared.
    QueryResult q = MakeResult({"x", "Total"}, {{"A", "2147483647"}, {"B", "2147483647"}});
    run.show(q);
    QCOMPARE(run.totalText(0), QStringLiteral("4294967294"));
}

void TestReportRun::sumOfNonIntegerFails() {
    ReportRun run(shapeOf(1, true, TotalKind::Sum, 2, AutoSizeRule::WithRecords));
    run.prepare();
    QueryResult q = MakeResult({"x", "Total"}, {{"A", "1"}, {"B", "x"}});
    // "x" cannot be read as an integer, so show throws EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, run.show(q));
    // The total keeps the "0" from prepare, so no partial sum of the first row is shown. Column
    // widths stay at the default: sizing is not reached after the throw.
    QCOMPARE(run.totalText(0), QStringLiteral("0"));
    QCOMPARE(run.grid().colWidth(1), ResultGrid::kDefaultColWidth);
}

void TestReportRun::amountStopsAtBadCell() {
    // Count first, then the amount: an empty balance stops the amount with a conversion
    // error; the count is already written, the amount and the widths stay as they were.
    ReportShape s;
    s.columns = 2;
    s.totals = {{"lblTotal", "总计:", TotalKind::Count, -1},
                {"lblTotalMoney", "欠款总额:", TotalKind::Amount, 1}};
    ReportRun run(s);
    run.prepare();
    // "-2.5" reads as a number and "" does not. The count total counts both rows, so it reads 2
    // even though the second row stops the amount.
    QueryResult q = MakeResult({"CardNo", "pBalance"}, {{"001", "-2.5"}, {"002", ""}});
    QVERIFY_THROWS_EXCEPTION(EConvertError, run.show(q));
    QCOMPARE(run.totalText(0), QStringLiteral("2"));
    QCOMPARE(run.totalText(1), QStringLiteral("0.00"));
    QCOMPARE(run.grid().colWidth(0), ResultGrid::kDefaultColWidth);
}

void TestReportRun::formatAmount_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("three debts") << -1200.75 << "-1,200.75";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("below one") << 0.25 << "0.25";
    // 2.005 has no exact binary form; the nearest double lies just below it, so two-decimal
    // rounding gives "2.00".
    QTest::newRow("rounds") << 2.005 << "2.00";
    QTest::newRow("millions") << 1234567.891 << "1,234,567.89";
    // Rounding carries into a fourth integer digit, and with it a group separator: "1,000.00".
    QTest::newRow("hundreds") << 999.999 << "1,000.00";
    // A value that rounds to zero is written without a minus sign.
    QTest::newRow("negative rounding to zero") << -0.001 << "0.00";
    // Every count of integer digits up to a library's largest sums, both signs: the grouping
    // must never put a separator in front of the first digit.
    const QList<QPair<double, QString>> digits{{5.5, "5.50"},
                                               {12.34, "12.34"},
                                               {123.45, "123.45"},
                                               {1234.56, "1,234.56"},
                                               {12345.67, "12,345.67"},
                                               {123456.78, "123,456.78"},
                                               {1234567.89, "1,234,567.89"},
                                               {12345678.9, "12,345,678.90"},
                                               {123456789.01, "123,456,789.01"},
                                               {1234567890.12, "1,234,567,890.12"}};
    // Each entry becomes two rows, the value and its negation with "-" in front: twenty rows for
    // ten digit counts. The row name uses i + 1 because entry i has i + 1 integer digits.
    for (int i = 0; i < digits.size(); ++i) { // i + 1 integer digits
        const auto& [value, text] = digits[i];
        QTest::addRow("%d digits", i + 1) << value << text;
        QTest::addRow("%d digits, negative", i + 1) << -value << QStringLiteral("-") + text;
    }
}

void TestReportRun::formatAmount() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FormatAmount(value), text);
}

void TestReportRun::formatAmountUsesSystemSeparators() {
    // Under the German locale the point groups thousands and the comma separates decimals.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(FormatAmount(-1200.75), QStringLiteral("-1.200,75"));
    // A balance from the database has a point whatever the system writes.
    ResultGrid g(1, 3);
    g.setCell(0, 1, QStringLiteral("-1000.5"));
    g.setCell(0, 2, QStringLiteral("-200,25"));
    // The sum -1000.5 + -200.25 = -1200.75 is only reached if both cells are read, the first
    // written with a point and the second with a comma. The result comes back with the German
    // separators.
    QCOMPARE(AmountColumn(g, 0), QStringLiteral("-1.200,75"));
}

void TestReportRun::headerBeyondDesignedColumns() {
    // Designed with three columns, four headers: the fourth appears once a run gives the
    // grid its fourth column.
    ReportShape s;
    s.columns = 3;
    s.headers = {"图书证号", "姓名", "班级", "当前借阅量"};
    s.totals = {{"lblTotalLoanReaders", "有借阅读者总数:", TotalKind::Count, -1}};
    ReportRun run(s);
    run.prepare();
    // prepare gives the grid only the designed three columns, so the fourth header has nowhere to
    // go yet.
    QCOMPARE(run.grid().colCount(), 3);
    QCOMPARE(run.grid().rowTexts(0), QStringList({"图书证号", "姓名", "班级"}));
    QueryResult q = MakeResult({"CardNo", "PName", "Addr", "Total"}, {{"1", "n", "c", "2"}});
    // The query's four columns widen the grid, and the fourth header fills the new column's row 0.
    run.show(q);
    QCOMPARE(run.grid().rowTexts(0), QStringList({"图书证号", "姓名", "班级", "当前借阅量"}));
}

void TestReportRun::summaryLines() {
    ReportShape s = shapeOf(0, false, TotalKind::Count, -1, AutoSizeRule::Always);
    // A shape's summary is a function of the grid. The run calls it after a show to fill
    // summaryLines.
    s.summary = countLines;
    ReportRun run(s);
    QSignalSpy spy(&run, &ReportRun::summaryChanged);
    QueryResult q = MakeResult({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}});
    run.show(q);
    QCOMPARE(run.summaryLines(), QStringList{"rows 2"});
    QueryResult empty = MakeResult({"a", "b", "c"}, {});
    // If the summary ran on this empty result's grid (header plus one blank row), it would give
    // "rows 1". The empty list shows it is not called when there are no records, yet
    // summaryChanged still fires, making two signals in all.
    run.show(empty);
    QVERIFY(run.summaryLines().isEmpty());
    QCOMPARE(spy.count(), 2);
}

void TestReportRun::prepareStylesAndSizes() {
    ReportShape s = shapeOf(1, true, TotalKind::Sum, 2, AutoSizeRule::WithRecords);
    // Fixed widths by column index: columns 1 and 2 take 480 and 60, and column 0, not listed,
    // keeps the default 64.
    s.widths = {{1, 480}, {2, 60}};
    ReportRun run(s);
    run.prepare();
    QCOMPARE(run.grid().name(), QStringLiteral("sg"));
    QCOMPARE(run.grid().fixedColor(), kGridFixedColor);
    QCOMPARE(run.grid().options(), kGridOptions);
    QCOMPARE(GridWidths(run.grid()), (QList<int>{64, 480, 60}));
    QCOMPARE(run.grid().rowTexts(0), QStringList({"排名", "名称", "小计"}));
    // Before any show, prepare already writes the empty total text for a sum, "0".
    QCOMPARE(run.totalText(0), QStringLiteral("0"));
}

void TestReportRun::openFailureKeepsRowsAndTotals() {
    // No config.ini: opening fails. The error propagates; the headers written before the
    // open are the new ones, rows and total those of the previous run.
    RecordingReporter reporter;
    // A config path inside a fresh temporary directory names a file that does not exist, so
    // opening the database must fail.
    QTemporaryDir dir;
    SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
    ReportRun run(shapeOf(1, true, TotalKind::Sum, 2, AutoSizeRule::WithRecords));
    run.prepare();
    QueryResult q = MakeResult({"x", "Total"}, {{"A", "7"}, {"B", "3"}});
    run.show(q);
    // The job's headers differ from the shape's, so row 0 shows whether they are written before
    // the failing open.
    ReportJob job{{"排序", "小时", "小计"}, {" select 1 as x, 2 as Total"}};
    QVERIFY_THROWS_EXCEPTION(ETambrixError, run.run(job));
    QCOMPARE(run.grid().rowTexts(0), QStringList({"排序", "小时", "小计"}));
    QCOMPARE(GridRows(run.grid()), QStringList({"1|A|7", "2|B|3"}));
    QCOMPARE(run.totalText(0), QStringLiteral("10"));
    // Clears the override so later tests read the default config path.
    SetConfigFilePath(QString());
}

void TestReportRun::defaultRange_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("start");
    // The expected start is the same day one month earlier, or the last day of that month when it
    // is shorter. March 31 gives February 29 in a leap year and February 28 otherwise. January 15
    // gives December 15 of the year before.
    QTest::newRow("31 March, leap year") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
    QTest::newRow("31 March") << QDate(2023, 3, 31) << QDate(2023, 2, 28);
    QTest::newRow("10 May") << QDate(2024, 5, 10) << QDate(2024, 4, 10);
    QTest::newRow("15 January") << QDate(2024, 1, 15) << QDate(2023, 12, 15);
    QTest::newRow("31 December") << QDate(2023, 12, 31) << QDate(2023, 11, 30);
}

void TestReportRun::defaultRange() {
    QFETCH(QDate, today);
    QFETCH(QDate, start);
    // Thirty seconds before midnight, the end of the range is still today's date.
    SetCurrentDateTime(QDateTime(today, QTime(23, 59, 30)));
    QCOMPARE(DefaultRangeStart(), start);
    QCOMPARE(DefaultRangeEnd(), today);
}

void TestReportRun::statementDates() {
    QCOMPARE(StatementDate(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    QCOMPARE(StartOfDayText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05 00:00:00"));
    // The year 987 is padded to four digits, "0987".
    QCOMPARE(EndOfDayText(QDate(987, 12, 31)), QStringLiteral("0987-12-31 23:59:59"));
}

void TestReportRun::rankFilterLine_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("digits") << "3"
                            << " and Rank = 3";
    // A code of digits goes in unquoted and unchanged, so a leading blank gives two blanks after
    // "=".
    QTest::newRow("digits with a blank kept") << " 12"
                                              << " and Rank =  12";
    QTest::newRow("letters quoted") << "T1"
                                    << " and Rank = 'T1'";
    // Anything other than bare digits is quoted. Inside the quotes a single quote is doubled, so
    // each of these codes compares Rank against one string literal.
    QTest::newRow("an attempt stays a literal") << "1 or 1=1"
                                                << " and Rank = '1 or 1=1'";
    QTest::newRow("a quote is doubled") << "1' or '1'='1"
                                        << " and Rank = '1'' or ''1''=''1'";
    QTest::newRow("a comment stays a literal") << "1 --"
                                               << " and Rank = '1 --'";
}

void TestReportRun::rankFilterLine() {
    QFETCH(QString, code);
    QFETCH(QString, line);
    QCOMPARE(RankFilterLine(code), line);
}

void TestReportRun::isRankCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ok");
    QTest::newRow("digits") << "12" << true;
    QTest::newRow("letters and digits") << "T1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "1 2" << false;
    QTest::newRow("quote") << "1'" << false;
    QTest::newRow("semicolon") << "1;" << false;
    QTest::newRow("dash") << "-1" << false;
    // Only ASCII letters and digits pass: a full-width digit fails like a blank, quote, semicolon
    // or dash, and so does the empty string.
    QTest::newRow("wide digit") << "１" << false;
}

void TestReportRun::isRankCode() {
    QFETCH(QString, code);
    QFETCH(bool, ok);
    QCOMPARE(IsRankCode(code), ok);
}

void TestReportRun::getRankMethod_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("words"); // what titles say of it
    // Index 3 selects "全部", and -1 selects nothing: in both cases there is no filter line and no
    // words for titles.
    QTest::newRow("全部") << 3 << ""
                          << "";
    QTest::newRow("first type") << 0 << " and Rank = 1"
                                << "读者类型 本科生";
    QTest::newRow("name with #") << 2 << " and Rank = 3"
                                 << "读者类型 访问#学者";
    QTest::newRow("no selection") << -1 << ""
                                  << "";
}

void TestReportRun::getRankMethod() {
    QFETCH(int, current);
    QFETCH(QString, line);
    QFETCH(QString, words);
    ChoiceList list;
    // Items have the form "code#name". The last, "全部", has no '#'. Only the first '#' separates
    // the code, so "3#访问#学者" names "访问#学者".
    list.items = {"1#本科生", "2#教师", "3#访问#学者", "全部"};
    list.current = current;
    QCOMPARE(GetRankMethod(list), line);
    QCOMPARE(GetRankWords(list), words);
}

void TestReportRun::initRankWithoutDatabase() {
    // The types cannot be read: the two-line message, and the list holds only "全部".
    RecordingReporter reporter;
    QTemporaryDir dir;
    SetConfigFilePath(dir.filePath(QStringLiteral("config.ini")));
    ChoiceList list;
    // With no database, the list is filled with "全部" alone and selected, and a single message is
    // recorded. RankStatementLines, checked below, is the query that reads the types.
    InitRank(list);
    QCOMPARE(list.items, QStringList{"全部"});
    QCOMPARE(list.current, 0);
    QCOMPARE(reporter.messages.size(), 1);
    QVERIFY(reporter.messages[0].startsWith(QStringLiteral("异常类名：")));
    QCOMPARE(GetRankMethod(list), QString());
    QCOMPARE(RankStatementLines(), QStringList({" select Rank, DispName ", " from C_PatronRank "}));
    SetConfigFilePath(QString());
}

void TestReportRun::whatTheRowsAreOf_data() {
    QTest::addColumn<ReportShape>("shape");
    QTest::addColumn<ReportJob>("job");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("firstMonth");
    // The window's dates are May 2026, so firstMonth is 5 for a report over them. Reports of the
    // present state give 1.
    const QDate may1(2026, 5, 1), may31(2026, 5, 31);
    // Over a period: the choices, the reader type among them, and the dates.
    QTest::newRow("loans of one reader type")
        << LoanDepartmentShape()
        << LoanDepartmentJob(LoanEvent::Loan, may1, may31, RankFilterLine("1"),
                             RankWords("1#本科生"))
        << "按部门分类"
        << "按部门分类 借书 读者类型 本科生"
        << "2026-05-01 至 2026-05-31"
        << "按部门分类_借书_读者类型_本科生_2026-05-01至2026-05-31" << 5;
    // The books out now do not depend on the dates the window holds: "截至" the run.
    QTest::newRow("books out now")
        << LoanDepartmentShape()
        << LoanDepartmentJob(LoanEvent::NotReturned, may1, may31, QString()) << "按部门分类"
        << "按部门分类 未还"
        << "截至 2026-06-15 09:30"
        << "按部门分类_未还_截至2026-06-15_09-30" << 1;
    // File names turn blanks into "_" and keep "&". For a moment of the run, "截至 2026-06-15 09:30"
    // becomes "截至2026-06-15_09-30", with the colon as a hyphen.
    QTest::newRow("all readers, every filter")
        << AllReadersShape()
        << AllReadersJob(RankFilterLine("1"), "2010", StatusFilterLine(13, StatusChoiceItems()[13]),
                         RankWords("1#本科生"), StatusWords(13, StatusChoiceItems()[13]))
        << "全部读者人数统计"
        << "全部读者人数统计 读者类型 本科生 年级 2010 状态 挂失 & 失效"
        << "截至 2026-06-15 09:30"
        << "全部读者人数统计_读者类型_本科生_年级_2010_状态_挂失_&_失效_截至2026-06-15_09-30" << 1;
    QTest::newRow("readers with loans") << NowLoanShape() << NowLoanJob() << "当前有借阅的读者"
                                        << "当前有借阅的读者"
                                        << "截至 2026-06-15 09:30"
                                        << "当前有借阅的读者_截至2026-06-15_09-30" << 1;
    // Months of two years in one row: the title says so; the chart starts with the first.
    QTest::newRow("months over more than a year")
        << LoanDateShape()
        << LoanDateJob(LoanEvent::Loan, DateGroup::Month, QDate(2025, 11, 1), QDate(2026, 11, 30))
        << "按借还日期分类"
        << "按借还日期分类 借书 按月份（各年同月合计）"
        << "2025-11-01 至 2026-11-30"
        << "按借还日期分类_借书_按月份（各年同月合计）_2025-11-01至2026-11-30" << 11;
    // Exactly twelve months from November to October hold no month twice, so the title has no
    // "（各年同月合计）". The chart still starts with month 11.
    QTest::newRow("twelve months")
        << LoanDateShape()
        << LoanDateJob(LoanEvent::Return, DateGroup::Month, QDate(2025, 11, 1), QDate(2026, 10, 31))
        << "按借还日期分类"
        << "按借还日期分类 还书 按月份"
        << "2025-11-01 至 2026-10-31"
        << "按借还日期分类_还书_按月份_2025-11-01至2026-10-31" << 11;
}

void TestReportRun::whatTheRowsAreOf() {
    QFETCH(ReportShape, shape);
    QFETCH(ReportJob, job);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, period);
    QFETCH(QString, fileName);
    QFETCH(int, firstMonth);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    // The run happens at 09:30:12. The shown moment keeps hours and minutes only, "09:30".
    SetCurrentDateTime(QDateTime(QDate(2026, 6, 15), QTime(9, 30, 12)));
    ReportRun run(shape);
    run.prepare();
    run.run(job);
    // The clock goes on; the rows stay those of the moment their run started.
    SetCurrentDateTime(QDateTime(QDate(2026, 6, 16), QTime(8, 0)));
    QCOMPARE(run.shownTitle(caption), title);
    QCOMPARE(run.shownPeriod(), period);
    QCOMPARE(run.shownFileName(caption), fileName);
    QCOMPARE(run.shownFirstMonth(), firstMonth);
    const ReportDocument doc = DocumentOfRun(run, caption);
    QCOMPARE(doc.title, title);
    QCOMPARE(doc.period, period);
    // PeriodCaption prefixes "统计期间: " only to a date period. A period beginning with "截至" is shown
    // as it stands.
    QCOMPARE(PeriodCaption(doc.period), period.startsWith(QStringLiteral("截至"))
                                            ? period
                                            : QStringLiteral("统计期间: ") + period);
}

void TestReportRun::monthsOfYearsAddedUp_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("addedUp");
    QTest::newRow("one month") << QDate(2026, 5, 1) << QDate(2026, 5, 31) << false;
    QTest::newRow("a calendar year") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << false;
    QTest::newRow("twelve months over the new year")
        << QDate(2025, 11, 15) << QDate(2026, 10, 31) << false;
    // November 30, 2025 to November 1, 2026 includes November of both years, so that month's rows
    // add up two years.
    QTest::newRow("November in two years") << QDate(2025, 11, 30) << QDate(2026, 11, 1) << true;
    QTest::newRow("years apart") << QDate(2020, 1, 1) << QDate(2026, 1, 1) << true;
    // An end before the start is treated as no repeat of any month.
    QTest::newRow("backwards") << QDate(2026, 11, 1) << QDate(2025, 11, 1) << false;
}

void TestReportRun::monthsOfYearsAddedUp() {
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, addedUp);
    QCOMPARE(MonthsOfYearsAddedUp(start, end), addedUp);
}

QTEST_GUILESS_MAIN(TestReportRun)
#include "tst_report_run.moc"
