// The statements of the loan reports, line by line, for their inputs.

#include "ReportTestUtil.h"
#include "core/StringHelper.h"
#include "report/ReportRun.h"
#include "reports/Collection.h"
#include "reports/LoanBookClass.h"
#include "reports/LoanDate.h"
#include "reports/LoanDepartment.h"
#include "reports/LoanDistribute.h"
#include "reports/LoanHistory.h"
#include "reports/LoanStation.h"
#include "reports/LoanTrend.h"

#include <QtTest>

namespace {
// Pins the SQL statements built for the loan and collection reports, one string per line, together
// with the report headers and layout shapes, against exact expected text. Each data-driven pair
// works the Qt Test way: a _data slot adds named rows, each holding a built value and an expected
// value, and the matching slot fetches each row and compares them. Statements are compared line by
// line. Leading blanks, doubled blanks and empty filler lines are therefore all part of what is
// checked. Most dated rows use the period below, which starts on a leap day and ends on a month
// end.
const QDate kStart(2024, 2, 29);
// In the between clauses below, the end date is written with 23:59:59 and the start date with
// 00:00:00, so the whole last day falls inside the range.
const QDate kEnd(2024, 3, 31);
} // namespace

// Qt Test runs the private slots as test functions in declaration order. A slot named X_data is
// not run as a test; it supplies the rows for slot X.
class TestReportStatements : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void headers_data();
    void headers();
    // Has no data rows; it checks how the lines of a job are joined into one statement text.
    void textEndsEveryLineWithCrLf();
    void shapes_data();
    void shapes();
};

// The first column holds the list that a statement builder returns, and the second holds the exact
// lines expected from it.
void TestReportStatements::lines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // ---- loans by date ----
    const QString range = "'2024-02-29 00:00:00' and '2024-03-31 23:59:59'";
    // Month grouping uses month(), while weekday and hour grouping use datepart. In each of them,
    // the between clause is the only filter and the group by line carries a doubled blank.
    QTest::newRow("date loan month")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::Month, kStart, kEnd)
        << QStringList{" select month(DateLoan) as xDatetime,count(Id) as Total", " from C_Loan ",
                       " where DateLoan between " + range, " group by  month(DateLoan)",
                       " order by Total desc"};
    QTest::newRow("date loan weekday")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::Weekday, kStart, kEnd)
        << QStringList{" select datepart(weekday,DateLoan) as xDatetime,count(Id) as Total",
                       " from C_Loan ", " where DateLoan between " + range,
                       " group by  datepart(weekday,DateLoan)", " order by Total desc"};
    QTest::newRow("date loan hour")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::Hour, kStart, kEnd)
        << QStringList{" select datepart(hh,DateLoan) as xDatetime,count(Id) as Total",
                       " from C_Loan ", " where DateLoan between " + range,
                       " group by  datepart(hh,DateLoan)", " order by Total desc"};
    // For returns, DateRetu replaces DateLoan in the select, where and group by lines, while the
    // table and the ordering stay the same.
    QTest::newRow("date return month")
        << LoanDateStatement(LoanEvent::Return, DateGroup::Month, kStart, kEnd)
        << QStringList{" select month(DateRetu) as xDatetime,count(Id) as Total", " from C_Loan ",
                       " where DateRetu between " + range, " group by  month(DateRetu)",
                       " order by Total desc"};
    // For returns grouped by weekday or by hour, the first line is expected without a leading
    // blank, unlike the other date rows. Because lines are compared exactly, these two rows depend
    // on that difference.
    QTest::newRow("date return weekday, no leading blank")
        << LoanDateStatement(LoanEvent::Return, DateGroup::Weekday, kStart, kEnd)
        << QStringList{"select datepart(weekday,DateRetu) as xDatetime,count(Id) as Total",
                       " from C_Loan ", " where DateRetu between " + range,
                       " group by  datepart(weekday,DateRetu)", " order by Total desc"};
    QTest::newRow("date return hour, no leading blank")
        << LoanDateStatement(LoanEvent::Return, DateGroup::Hour, kStart, kEnd)
        << QStringList{"select datepart(hh,DateRetu) as xDatetime,count(Id) as Total",
                       " from C_Loan ", " where DateRetu between " + range,
                       " group by  datepart(hh,DateRetu)", " order by Total desc"};
    // An end date given before the start date is neither swapped nor rejected. The earlier-passed
    // date still gets 00:00:00 and the later-passed one 23:59:59, in the order they were given.
    QTest::newRow("date end before start is sent as it is")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::Month, kEnd, kStart)
        << QStringList{" select month(DateLoan) as xDatetime,count(Id) as Total", " from C_Loan ",
                       " where DateLoan between '2024-03-31 00:00:00' and '2024-02-29 23:59:59'",
                       " group by  month(DateLoan)", " order by Total desc"};

    // ---- loans by station ----
    const QString from = "2024-02-29 00:00:00'";
    // The between clause spans two lines. The line before it ends with the quoted start timestamp
    // taken from from, and this line adds the quoted end timestamp and closes the parenthesis.
    const QString to = " and '2024-03-31 23:59:59')";
    // Stations come from joining C_Loan to P_Station. The loan row counts and joins on LoanWs, and
    // the return row on RetuWs.
    QTest::newRow("station loan") << LoanStationStatement(LoanEvent::Loan, kStart, kEnd)
                                  << QStringList{" select WsName, count(LoanWs) as Total ",
                                                 " from C_Loan as a, P_Station as b ",
                                                 " where a.LoanWs = b.WsNo ",
                                                 " and (DateLoan between '" + from,
                                                 to,
                                                 " group by WsName ",
                                                 " order by Total desc "};
    QTest::newRow("station return") << LoanStationStatement(LoanEvent::Return, kStart, kEnd)
                                    << QStringList{" select WsName, count(RetuWs) as Total ",
                                                   " from C_Loan as a, P_Station as b ",
                                                   " where a.RetuWs = b.WsNo ",
                                                   " and (DateRetu between '" + from,
                                                   to,
                                                   " group by WsName ",
                                                   " order by Total desc "};

    // ---- loans by department: an empty line where no reader type is chosen ----
    QTest::newRow("department loan, all types")
        << LoanDepartmentStatement(LoanEvent::Loan, kStart, kEnd, QString())
        << QStringList{" select FullName, Count(l.Id) as Total ",
                       " from C_Loan as l, C_PatronOrg as po ",
                       " where l.Org = po.Org ",
                       " and (DateLoan between '" + from,
                       to,
                       "",
                       " group by FullName ",
                       " order by Total desc "};
    // The rank filter arrives as a ready-made line from RankFilterLine, which gives " and Rank =
    // 3" for "3". An empty QString leaves an empty line in that slot, as the row above shows, so
    // the statement keeps the same number of lines either way.
    QTest::newRow("department return, type 3")
        << LoanDepartmentStatement(LoanEvent::Return, kStart, kEnd, RankFilterLine("3"))
        << QStringList{" select FullName, Count(l.Id) as Total ",
                       " from C_Loan as l, C_PatronOrg as po ",
                       " where l.Org = po.Org ",
                       " and (DateRetu between '" + from,
                       to,
                       " and Rank = 3",
                       " group by FullName ",
                       " order by Total desc "};
    // The still-out variant has DateRetu is Null as its only condition besides the join. It also
    // uses different spacing from the dated department rows, such as no trailing blanks and two
    // blanks before desc.
    QTest::newRow("department still out, all types")
        << LoanDepartmentStatement(LoanEvent::NotReturned, kStart, kEnd, QString())
        << QStringList{" select FullName,count(l.Id) as Total",
                       " from C_Loan as l, C_PatronOrg as po",
                       " where  l.Org=po.Org  and DateRetu is Null ",
                       "",
                       " group by FullName",
                       " order by Total  desc"};
    // Dates far outside the period produce the same lines, which shows that the NotReturned path
    // writes no dates at all; the rank line still follows the where line.
    QTest::newRow("department still out ignores the dates")
        << LoanDepartmentStatement(LoanEvent::NotReturned, QDate(2001, 1, 1), QDate(2001, 1, 2),
                                   RankFilterLine("12"))
        << QStringList{" select FullName,count(l.Id) as Total",
                       " from C_Loan as l, C_PatronOrg as po",
                       " where  l.Org=po.Org  and DateRetu is Null ",
                       " and Rank = 12",
                       " group by FullName",
                       " order by Total  desc"};

    // ---- loans by book class ----
    QTest::newRow("book class") << LoanBookClassStatement(kStart, kEnd)
                                << QStringList{
                                       " select distinct substring(CallNo, 1, 1) as xCategory,",
                                       " count(*) as Total ",
                                       " from C_Loan as l, B_CallNo as c ",
                                       " where l.CtrlNo = c.CtrlNo and l.LibId = c.CallNoLibId ",
                                       " and (DateLoan between '" + from,
                                       to,
                                       " group by substring(CallNo, 1, 1)",
                                       " order by Total desc "};

    // ---- loan history ----
    QTest::newRow("history loan")
        << LoanHistoryStatement(LoanEvent::Loan, kStart, kEnd)
        << QStringList{" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo ",
                       " from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d ",
                       " where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo ",
                       " and  (DateLoan between '" + from,
                       to,
                       " order by DateLoan desc"};
    // The loan and return histories differ only in the date column they filter and order by.
    // History statements have no group by line.
    QTest::newRow("history return")
        << LoanHistoryStatement(LoanEvent::Return, kStart, kEnd)
        << QStringList{" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo ",
                       " from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d ",
                       " where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo ",
                       " and  (DateRetu between '" + from,
                       to,
                       " order by DateRetu desc"};
    // With the start and end on the same day, the clause still covers that whole day, from
    // 2024-03-31 00:00:00 to 2024-03-31 23:59:59, split over the same two lines.
    QTest::newRow("history one day")
        << LoanHistoryStatement(LoanEvent::Loan, kEnd, kEnd)
        << QStringList{" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo ",
                       " from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d ",
                       " where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo ",
                       " and  (DateLoan between '2024-03-31 00:00:00'",
                       to,
                       " order by DateLoan desc"};

    // ---- loan count distribution ----
    QTest::newRow("distribution, all types")
        << LoanDistributeStatement(QString())
        << QStringList{" select CardNo,max(PName) as PName, max(Addr) as Addr,count(*) as Total ",
                       " from C_Loan as a,C_Patron as b,C_PatronOrg as c",
                       " where  b.Org=c.Org and DateRetu is null and a.ID=b.ID ",
                       "",
                       " group by CardNo",
                       " order by Total desc"};
    // The distribution statement takes no dates, so only the optional rank line changes, here "
    // and Rank = 2". The empty line in the row above keeps the line count fixed.
    QTest::newRow("distribution, type 2")
        << LoanDistributeStatement(RankFilterLine("2"))
        << QStringList{" select CardNo,max(PName) as PName, max(Addr) as Addr,count(*) as Total ",
                       " from C_Loan as a,C_Patron as b,C_PatronOrg as c",
                       " where  b.Org=c.Org and DateRetu is null and a.ID=b.ID ",
                       " and Rank = 2",
                       " group by CardNo",
                       " order by Total desc"};

    // ---- statistics over time and the collection: statements of this program's own ----
    QTest::newRow("date loan calendar month")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::YearMonth, kStart, kEnd)
        << QStringList{" select datepart(yy,DateLoan)*100+month(DateLoan) as xDatetime,count(Id) "
                       "as Total",
                       " from C_Loan ", " where DateLoan between " + range,
                       " group by  datepart(yy,DateLoan)*100+month(DateLoan)",
                       " order by Total desc"};
    // Calendar month folds the year and month into one number, so periods in different years stay
    // apart. A return in March 2024 groups as 2024*100+3 = 202403, while plain month() would merge
    // it with March of every year.
    QTest::newRow("date return calendar month")
        << LoanDateStatement(LoanEvent::Return, DateGroup::YearMonth, kStart, kEnd)
        << QStringList{" select datepart(yy,DateRetu)*100+month(DateRetu) as xDatetime,count(Id) "
                       "as Total",
                       " from C_Loan ", " where DateRetu between " + range,
                       " group by  datepart(yy,DateRetu)*100+month(DateRetu)",
                       " order by Total desc"};
    // With no library id, the filter slot is an empty line. The collection statement has no date
    // filter and no order by line.
    QTest::newRow("collection, every library")
        << CollectionClassStatement(QString())
        << QStringList{" select substring(c.CallNo, 1, 1) as xCategory,",
                       " count(distinct c.CtrlNo) as Titles, count(distinct b.Barcode) as Copies ",
                       " from B_CallNo as c, B_Barcode as b ",
                       " where c.CtrlNo = b.CtrlNo ",
                       "",
                       " group by substring(c.CallNo, 1, 1) "};
    // The library id is inserted between single quotes exactly as given.
    QTest::newRow("collection, one library")
        << CollectionClassStatement(QStringLiteral("FG"))
        << QStringList{" select substring(c.CallNo, 1, 1) as xCategory,",
                       " count(distinct c.CtrlNo) as Titles, count(distinct b.Barcode) as Copies ",
                       " from B_CallNo as c, B_Barcode as b ",
                       " where c.CtrlNo = b.CtrlNo ",
                       " and c.CallNoLibId = 'FG' ",
                       " group by substring(c.CallNo, 1, 1) "};
    // Counts titles and copies whose CtrlNo has no row in B_CallNo. This builder takes no input.
    QTest::newRow("copies without a call number")
        << UncataloguedStatement()
        << QStringList{" select count(distinct CtrlNo) as Titles, count(Barcode) as Copies ",
                       " from B_Barcode ", " where CtrlNo not in (select CtrlNo from B_CallNo) "};
    // Lists each library id found in B_CallNo once, sorted.
    QTest::newRow("libraries") << LibraryListStatement()
                               << QStringList{" select distinct CallNoLibId ", " from B_CallNo ",
                                              " order by CallNoLibId "};
}

// The line counts are compared first, so a dropped or added line fails with a size mismatch before
// the loop could index past the shorter list. After that, each line is compared in turn, so a
// failure points at the first line that differs.
void TestReportStatements::lines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
}

// A job carries the headers for its one chosen grouping or event. A shape carries the headers a
// report opens with, where alternatives are joined by |.
void TestReportStatements::headers_data() {
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("date month")
        << LoanDateJob(LoanEvent::Loan, DateGroup::Month, kStart, kEnd).headers
        << QStringList{"排序", "月份", "小计"};
    QTest::newRow("date weekday")
        << LoanDateJob(LoanEvent::Return, DateGroup::Weekday, kStart, kEnd).headers
        << QStringList{"排序", "星期", "小计"};
    QTest::newRow("date hour")
        << LoanDateJob(LoanEvent::Loan, DateGroup::Hour, kStart, kEnd).headers
        << QStringList{"排序", "小时", "小计"};
    QTest::newRow("date opens naming all three groupings")
        << LoanDateShape().headers << QStringList{"排序", "月份|星期|小时", "小计"};
    QTest::newRow("station opens")
        << LoanStationShape().headers << QStringList{"排名", "借书站点|还书站点", "小计"};
    QTest::newRow("station loan run") << LoanStationJob(LoanEvent::Loan, kStart, kEnd).headers
                                      << QStringList{"排名", "借书站点", "小计"};
    QTest::newRow("station return run") << LoanStationJob(LoanEvent::Return, kStart, kEnd).headers
                                        << QStringList{"排名", "还书站点", "小计"};
    QTest::newRow("department opens")
        << LoanDepartmentShape().headers << QStringList{"排名", "部门名称", "小计"};
    // A department job sets no headers of its own, so the expected list is empty.
    QTest::newRow("department run keeps them")
        << LoanDepartmentJob(LoanEvent::Loan, kStart, kEnd, QString()).headers << QStringList{};
    QTest::newRow("book class opens")
        << LoanBookClassShape().headers << QStringList{"排名", "中图法分类", "小计"};
    QTest::newRow("history opens")
        << LoanHistoryShape().headers
        << QStringList{"借书日期", "还书日期", "图书证号", "姓名", "题名", "索取号"};
    QTest::newRow("distribution opens")
        << LoanDistributeShape().headers << QStringList{"图书证号", "姓名", "班级", "当前借阅量"};
}

// Compares whole lists, so order, count and text of every header all matter.
void TestReportStatements::headers() {
    QFETCH(QStringList, headers);
    QFETCH(QStringList, expected);
    QCOMPARE(headers, expected);
}

// The month job has five lines, so the text holds five CR LF pairs. The last line is terminated
// like the others rather than being left bare.
void TestReportStatements::textEndsEveryLineWithCrLf() {
    const ReportJob job = LoanDateJob(LoanEvent::Loan, DateGroup::Month, kStart, kEnd);
    const QString text = job.statement();
    QCOMPARE(text, JoinStatementLines(job.lines));
    QVERIFY(text.endsWith(QStringLiteral(" order by Total desc\r\n")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 5);
    // An empty line still gets its own CR LF, so an unused filter line shows up as a blank line in
    // the text.
    QCOMPARE(JoinStatementLines({" a ", "", " b"}), QStringLiteral(" a \r\n\r\n b\r\n"));
}

namespace {
// A shape as one line of text: first column, ranks, totals, auto-size, designed columns and
// the kind of each column (i integer, a amount, t text; what a workbook stores).
QString describe(const ReportShape& s) {
    // Each total becomes "label caption kind", and the totals are joined with " + " in the order
    // the shape lists them.
    QStringList totals;
    for (const TotalSpec& t : s.totals) {
        // Any kind other than Sum or Count is written as an amount together with its column
        // number.
        const QString kind = t.kind == TotalKind::Sum ? QStringLiteral("sum %1").arg(t.column)
                             : t.kind == TotalKind::Count
                                 ? QStringLiteral("count")
                                 : QStringLiteral("amount %1").arg(t.column);
        totals.append(t.labelName + " " + t.caption + " " + kind);
    }
    // Never maps to no and WithRecords to yes; any other rule is written as also empty.
    const QString size = s.autoSize == AutoSizeRule::Never         ? "no"
                         : s.autoSize == AutoSizeRule::WithRecords ? "yes"
                                                                   : "also empty";
    // The kind letters come from ColumnKindLetters and can outnumber the columns value. The book
    // class shape, for example, shows 3 columns with four letters.
    return QStringLiteral("first %1, rank %2, %3, size %4, columns %5, kinds %6")
        .arg(s.firstColumn)
        .arg(s.rankNumbers ? "yes" : "no")
        .arg(totals.join(" + "))
        .arg(size)
        .arg(s.columns)
        .arg(ColumnKindLetters(s));
}
} // namespace

// Each row turns a shape into one line through describe, so a change to any field shows up as a
// single string difference.
void TestReportStatements::shapes_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("expected");
    // The month, weekday or hour of loans by date is a number.
    QTest::newRow("date")
        << describe(LoanDateShape())
        << "first 1, rank yes, lblTotal 总计: sum 2, size yes, columns 3, kinds iii";
    // The station name is text, so the middle kind letter is t, whereas the date row's grouping
    // value is an integer.
    QTest::newRow("station")
        << describe(LoanStationShape())
        << "first 1, rank yes, lblTotal 总计: sum 2, size yes, columns 3, kinds iti";
    QTest::newRow("department")
        << describe(LoanDepartmentShape())
        << "first 1, rank yes, lblTotal 总计: sum 2, size yes, columns 3, kinds iti";
    // The column 册均借阅, when asked for, holds amounts of two decimals.
    QTest::newRow("book class")
        << describe(LoanBookClassShape())
        << "first 1, rank yes, lblTotal 总计: sum 2, size yes, columns 3, kinds itia";
    // Class letters and names are text; with the period's loans, loans per copy an amount.
    QTest::newRow("collection")
        << describe(CollectionShape())
        << "first 0, rank no, lblTotal 种数合计: sum 2 + lblTotalCopies 册数合计: sum 3, size yes, "
           "columns 4, kinds ttiiia";
    // Trend has no rank column and starts at column 0. Its two sums cover loans in column 1 and
    // returns in column 2.
    QTest::newRow("trend") << describe(LoanTrendShape())
                           << "first 0, rank no, lblTotal 借书总计: sum 1 + lblTotalReturns "
                              "还书总计: sum 2, size yes, columns 3, kinds tii";
    // Dates, card numbers and call numbers stay text.
    QTest::newRow("history")
        << describe(LoanHistoryShape())
        << "first 0, rank no, lblTotal 总计: count, size no, columns 6, kinds tttttt";
    // Distribution mixes a count of readers with a sum over column 3. It uses the third auto-size
    // rule, and its first three kinds are text.
    QTest::newRow("distribution")
        << describe(LoanDistributeShape())
        << "first 0, rank no, lblTotalLoanReaders 有借阅读者总数: count + lblTotalLoanBooks "
           "被借阅图书总数: sum 3, size also empty, columns 3, kinds ttti";
}

// The width and summary checks sit outside the data rows, so they run again for every row. The
// department widths map column 1 to 480 and column 2 to 60.
void TestReportStatements::shapes() {
    QFETCH(QString, shape);
    QFETCH(QString, expected);
    QCOMPARE(shape, expected);
    QCOMPARE(LoanDepartmentShape().widths, (QMap<int, int>{{1, 480}, {2, 60}}));
    QVERIFY(LoanDistributeShape().summary != nullptr);
}

// Runs under a core application with no GUI, since nothing here draws. The moc include below is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReportStatements)
#include "tst_report_statements.moc"
