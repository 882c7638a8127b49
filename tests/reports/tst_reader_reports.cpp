// The reader statistics and rankings without a database: statements line by line for their
// inputs, the grade and status choices, the shapes, the command-line options, and runs on
// hand-made results (totals, the arrears money total, widths).

#include "ReportTestUtil.h"
#include "common/RecordingReporter.h"
#include "core/Clock.h"
#include "core/StringHelper.h"
#include "report/CardNoStatus.h"
#include "report/ReportRun.h"
#include "reports/AllReaders.h"
#include "reports/Balance.h"
#include "reports/NeverLoan.h"
#include "reports/NowLoan.h"
#include "reports/ReportCatalogue.h"
#include "reports/TopBooks.h"
#include "reports/TopReaders.h"

#include <QtTest>

// Registers both types with Qt's meta-type system so they can serve as data columns of the tests
// below.
Q_DECLARE_METATYPE(AutoSizeRule)
Q_DECLARE_METATYPE(ReportShape)

namespace {
// Leap day start. Dates enter the statements as 'yyyy-MM-dd 00:00:00' for the start and 23:59:59
// for the end.
const QDate kStart(2024, 2, 29);
const QDate kEnd(2024, 3, 31);

// These are the fixed lines of the all-readers statement, blanks included, and they are compared
// character by character. The rank, grade and status lines sit between kAllHead3 and kAllTail1.
const QString kAllHead1 = " select min(po.Org) as Org, po.DispName, count(p.CardNo) as minTotal ";
const QString kAllHead2 = " from C_Patron p, C_PatronOrg po ";
const QString kAllHead3 = " where p.Org = po.Org  ";
const QString kAllTail1 = " group by po.DispName ";
const QString kAllTail2 = " order by 1 ";

QStringList balanceLines(const QString& filter) {
    // The status CASE expression is one element of its own, and the filter line follows the join
    // condition.
    return {" select CardNo, PName, DispName, Addr, pBalance,  Status = ",
            StatusCaseExpression(),
            " from C_Patron p, C_PatronOrg po ",
            " where  p.Org = po.Org ",
            filter,
            " order by pBalance asc "};
}

// The options of a catalogue entry as the command line would give them.
ReportOptions optionsOf(const ReportEntry& entry, const QHash<QString, QString>& given) {
    // Only binds the values to the entry's definitions. Callers run check() themselves.
    return ReportOptions(&entry.options, given);
}
} // namespace

class TestReaderReports : public QObject {
    Q_OBJECT
private slots:
    void init();
    void lines_data();
    void lines();
    void balanceTextHasEmptyLineAfterCase();
    void gradeItems_data();
    void gradeItems();
    void gradePrefix_data();
    void gradePrefix();
    void statusItemOfCode_data();
    void statusItemOfCode();
    void shapes_data();
    void shapes();
    void optionChecks_data();
    void optionChecks();
    void optionStatements_data();
    void optionStatements();
    void catalogueOrder();
    void rankedCountRun();
    void emptyResults_data();
    void emptyResults();
    void topBooksKeepsWidths();
    void arrearsTotals();
    void balanceNotANumber();
    void skippedRowsMessageIsShort();
};

// Qt calls init before each test function. Every test therefore starts from an empty QDateTime
// passed to SetCurrentDateTime and from the C locale, whatever an earlier test set.
void TestReaderReports::init() {
    SetCurrentDateTime(QDateTime());
    QLocale::setDefault(QLocale::c());
}

void TestReaderReports::lines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // ---- all readers: the grade line is absent for "全部", the others empty ----
    QTest::newRow("all readers, every list at all")
        << AllReadersStatement(QString(), QString(), QString())
        << QStringList{kAllHead1, kAllHead2, kAllHead3, "", "", kAllTail1, kAllTail2};
    // The rank filter takes the fourth slot; slots left unused stay as empty lines.
    QTest::newRow("all readers, reader type 3")
        << AllReadersStatement(RankFilterLine("3"), QString(), QString())
        << QStringList{kAllHead1, kAllHead2, kAllHead3, " and Rank = 3", "", kAllTail1, kAllTail2};
    // A grade before 2009 becomes its last two digits plus seven '_' wildcards, nine characters in
    // all. 2010 keeps four digits, eleven in all.
    QTest::newRow("all readers, grade 2007: nine characters")
        << AllReadersStatement(QString(), "2007", QString())
        << QStringList{kAllHead1, kAllHead2, kAllHead3, "", " and p.CardNo like '07_______'",
                       "",        kAllTail1, kAllTail2};
    QTest::newRow("all readers, grade 2010: eleven characters")
        << AllReadersStatement(QString(), "2010", QString())
        << QStringList{kAllHead1, kAllHead2, kAllHead3, "", " and p.CardNo like '2010_______'",
                       "",        kAllTail1, kAllTail2};
    // The code is taken with its leading blank, hence the two blanks before 96. The text after '#'
    // is not used.
    QTest::newRow("all readers, status 96 keeps its blank")
        << AllReadersStatement(QString(), QString(), StatusFilterLine(13, " 96#挂失 & 失效"))
        << QStringList{kAllHead1, kAllHead2, kAllHead3, "", " and  p.Status =  96",
                       kAllTail1, kAllTail2};
    QTest::newRow("all readers, status 2")
        << AllReadersStatement(QString(), QString(), StatusFilterLine(3, "2#超期"))
        << QStringList{kAllHead1, kAllHead2, kAllHead3, "", " and  p.Status = 2",
                       kAllTail1, kAllTail2};
    // The three filters always appear in the order rank, grade, status.
    QTest::newRow("all readers, all three filters")
        << AllReadersStatement(RankFilterLine("1"), "2005", StatusFilterLine(7, "16#违约 "))
        << QStringList{kAllHead1,
                       kAllHead2,
                       kAllHead3,
                       " and Rank = 1",
                       " and p.CardNo like '05_______'",
                       " and  p.Status = 16",
                       kAllTail1,
                       kAllTail2};

    // ---- readers with loans now, readers who never borrowed ----
    QTest::newRow("now loan") << NowLoanStatement()
                              << QStringList{" select po.DispName, count(p.Id) as minTotal ",
                                             " from C_PatronOrg po, C_Patron p ",
                                             " where po.Org = p.Org and p.Id in ( ",
                                             " select distinct  l.Id ",
                                             " from C_Loan l ",
                                             " where DateRetu is null ",
                                             " )",
                                             " group by po.DispName ",
                                             " order by minTotal desc "};
    // Unlike the readers with loans now, this statement uses "not in" and has no DateRetu
    // condition, so it keeps readers with no loan row at all.
    QTest::newRow("never loan") << NeverLoanStatement()
                                << QStringList{" select po.DispName, count(p.Id) as minTotal ",
                                               " from C_PatronOrg po, C_Patron p ",
                                               " where po.Org = p.Org and p.Id  not in ( ",
                                               " select distinct  l.Id ",
                                               " from C_Loan l ",
                                               " )",
                                               " group by po.DispName ",
                                               " order by minTotal desc "};

    // ---- top 100: the row limit first ----
    QTest::newRow("top readers")
        << TopReadersStatement(kStart, kEnd)
        << QStringList{" set rowcount 100 ",
                       " select max(PName) as PName,CardNo,max(Addr) as Addr,Count(a.Id) as Total ",
                       " from C_Loan as a,C_Patron as b,C_PatronOrg as c ",
                       " where  a.Id=b.Id  and  b.Org=c.Org ",
                       " and  (DateLoan between '2024-02-29 00:00:00'",
                       " and '2024-03-31 23:59:59') ",
                       " group by CardNo ",
                       " order by Total  desc "};
    // Both top lists start with "set rowcount 100" before the select, which limits them to 100
    // rows. Their trailing blanks differ, which the exact comparison catches.
    QTest::newRow("top books") << TopBooksStatement(kStart, kEnd)
                               << QStringList{" set rowcount 100",
                                              " select convert(nvarchar(255),F200) as F200, ",
                                              " Count(a.CtrlNo) as Total ",
                                              " from C_Loan as a,B_Brief as b",
                                              " where a.CtrlNo=b.CtrlNo ",
                                              " and (DateLoan between '2024-02-29 00:00:00'",
                                              " and '2024-03-31 23:59:59')",
                                              " group by F200",
                                              " order by Total  desc"};

    // ---- arrears: the card number as a literal with its quotes doubled ----
    QTest::newRow("balance, card number")
        << BalanceSearchJob("0512345").lines << balanceLines(" and CardNo ='0512345'");
    // Blanks and the tab are trimmed before the card number is quoted.
    QTest::newRow("balance, blanks trimmed")
        << BalanceSearchJob("  2010000001 \t").lines << balanceLines(" and CardNo ='2010000001'");
    // A keyword of blanks becomes an empty literal, but the filter line stays.
    QTest::newRow("balance, empty keyword")
        << BalanceSearchJob("   ").lines << balanceLines(" and CardNo =''");
    // Each single quote is doubled, so the whole keyword stays inside one literal.
    QTest::newRow("balance, a quote cannot end the literal")
        << BalanceSearchJob("x' or '1'='1").lines
        << balanceLines(" and CardNo ='x'' or ''1''=''1'");
    QTest::newRow("balance, all arrears")
        << BalanceAllJob().lines << balanceLines(" and p.pBalance < 0 ");
}

// Sizes are compared first, then line by line, so a failure names the first differing line.
void TestReaderReports::lines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
}

void TestReaderReports::balanceTextHasEmptyLineAfterCase() {
    // statement() ends every line with CR LF. The CASE expression ends with " end", and an empty
    // line follows before the from line.
    const QString text = BalanceAllJob().statement();
    QVERIFY(text.startsWith(" select CardNo, PName, DispName, Addr, pBalance,  Status = \r\n"
                            " case \r\n when Status = 0 then ' 正常 '\r\n"));
    QVERIFY(text.contains(" when Status = 328 then ' 欠款 & 失效 & 自停 '\r\n end\r\n\r\n"
                          " from C_Patron p, C_PatronOrg po \r\n"));
    QVERIFY(text.endsWith(" and p.pBalance < 0 \r\n order by pBalance asc \r\n"));
    // The statement lines of the other reports end with CR LF too, empty lines included.
    QCOMPARE(AllReadersJob(QString(), QString(), QString()).statement(),
             JoinStatementLines({kAllHead1, kAllHead2, kAllHead3, "", "", kAllTail1, kAllTail2}));
    // The rowcount line of top books has no trailing blank before its CR LF.
    QVERIFY(TopBooksJob(kStart, kEnd).statement().startsWith(" set rowcount 100\r\n select"));
}

void TestReaderReports::gradeItems_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("items");
    // The list is 全部 followed by each year from 2005 through the given year. A year before 2005
    // gives 全部 alone.
    QTest::newRow("2014: eleven years")
        << 2014 << QStringList{"全部", "2005", "2006", "2007", "2008", "2009",
                               "2010", "2011", "2012", "2013", "2014"};
    QTest::newRow("2005") << 2005 << QStringList{"全部", "2005"};
    QTest::newRow("clock before 2005") << 2004 << QStringList{"全部"};
}

void TestReaderReports::gradeItems() {
    QFETCH(int, year);
    QFETCH(QStringList, items);
    QCOMPARE(AllReadersGradeItems(year), items);
}

void TestReaderReports::gradePrefix_data() {
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("prefix");
    // In the shown cases, 2005 and 2008 shorten to their last two digits, while 2009 and 2024 stay
    // whole.
    QTest::newRow("2005") << "2005"
                          << "05";
    QTest::newRow("2008") << "2008"
                          << "08";
    QTest::newRow("2009") << "2009"
                          << "2009";
    QTest::newRow("2024") << "2024"
                          << "2024";
}

void TestReaderReports::gradePrefix() {
    QFETCH(QString, year);
    QFETCH(QString, prefix);
    QCOMPARE(GradePrefix(year), prefix);
}

void TestReaderReports::statusItemOfCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("item");
    QTest::newRow("0") << "0"
                       << "0#正常";
    // The lookup matches the code before '#' and returns the item text exactly, blanks included.
    // An unknown flag sum, an empty code and the item text itself all give "".
    QTest::newRow("96 picks the item with its blank") << "96"
                                                      << " 96#挂失 & 失效";
    QTest::newRow("16 keeps its trailing blank") << "16"
                                                 << "16#违约 ";
    QTest::newRow("328") << "328"
                         << "328#欠款 & 失效 & 自停";
    QTest::newRow("an unknown sum of flags") << "3"
                                             << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("the item text itself") << "2#超期"
                                          << "";
}

void TestReaderReports::statusItemOfCode() {
    QFETCH(QString, code);
    QFETCH(QString, item);
    QCOMPARE(StatusItemOfCode(code), item);
}

void TestReaderReports::shapes_data() {
    QTest::addColumn<ReportShape>("shape");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<bool>("rank");
    // -1 in a total stands for a total bound to no column, such as the balance count, which counts
    // rows; arrearsTotals gets 3 for three rows.
    QTest::addColumn<QStringList>("totals"); // "name|caption|column"
    QTest::addColumn<AutoSizeRule>("autoSize");
    QTest::addColumn<QString>("kinds"); // per column: i integer, a amount, t text

    // Shapes without ranks start their query fields at column 0. Ranked shapes start at 1, leaving
    // column 0 for the rank.
    QTest::newRow("all readers") << AllReadersShape() << QStringList{"部门号", "院系", "读者人数"}
                                 << 0 << false << QStringList{"lblTotal|总计:|2"}
                                 << AutoSizeRule::WithRecords << "tti";
    QTest::newRow("now loan") << NowLoanShape() << QStringList{"排名", "院系", "有借阅的读者人数"}
                              << 1 << true << QStringList{"lblTotal|总计:|2"}
                              << AutoSizeRule::WithRecords << "iti";
    QTest::newRow("never loan") << NeverLoanShape()
                                << QStringList{"排名", "院系", "从未借阅过的读者人数"} << 1 << true
                                << QStringList{"lblTotal|总计:|2"} << AutoSizeRule::WithRecords
                                << "iti";
    QTest::newRow("top readers") << TopReadersShape()
                                 << QStringList{"排名", "姓名", "图书证号", "班级", "小计"} << 1
                                 << true << QStringList{"lblTotal|借书总计:|4"}
                                 << AutoSizeRule::WithRecords << "ittti";
    // Top books is the only shape here that never auto-sizes; topBooksKeepsWidths relies on this.
    QTest::newRow("top books") << TopBooksShape() << QStringList{"排名", "题名", "小计"} << 1
                               << true << QStringList{"lblTotal|借阅总次数:|2"}
                               << AutoSizeRule::Never << "iti";
    // The balance shape has two totals, a row count and the money over column 4. Its balance
    // column is the one amount column, 'a'.
    QTest::newRow("balance") << BalanceShape()
                             << QStringList{"图书证号", "姓名", "院系", "班级", "余额", "状态"} << 0
                             << false
                             << QStringList{"lblTotal|总计:|-1", "lblTotalMoney|欠款总额:|4"}
                             << AutoSizeRule::WithRecords << "ttttat";
}

void TestReaderReports::shapes() {
    QFETCH(ReportShape, shape);
    QFETCH(QStringList, headers);
    QFETCH(int, firstColumn);
    QFETCH(bool, rank);
    QFETCH(QStringList, totals);
    QFETCH(AutoSizeRule, autoSize);
    QFETCH(QString, kinds);
    QCOMPARE(shape.columns, headers.size());
    QCOMPARE(shape.headers, headers);
    QCOMPARE(shape.firstColumn, firstColumn);
    QCOMPARE(shape.rankNumbers, rank);
    QStringList got;
    for (const TotalSpec& t : shape.totals)
        got.append(QStringLiteral("%1|%2|%3").arg(t.labelName, t.caption).arg(t.column));
    QCOMPARE(got, totals);
    QCOMPARE(shape.autoSize, autoSize);
    // What a workbook stores: codes and names stay text, ranks and counts are numbers.
    QCOMPARE(ColumnKindLetters(shape), kinds);
}

void TestReaderReports::optionChecks_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("given"); // name=value pairs; a flag without "="
    QTest::addColumn<bool>("ok");
    QTest::newRow("all readers, nothing") << "all-readers" << QStringList{} << true;
    QTest::newRow("grade 2005") << "all-readers" << QStringList{"grade=2005"} << true;
    // The test fixes the clock at 2024-06-01, so 2024 is this year's grade and 2025 lies in the
    // future.
    QTest::newRow("grade this year") << "all-readers" << QStringList{"grade=2024"} << true;
    QTest::newRow("grade next year") << "all-readers" << QStringList{"grade=2025"} << false;
    QTest::newRow("grade 2004") << "all-readers" << QStringList{"grade=2004"} << false;
    // A grade must be a full year: the two-digit prefix form is refused, and so is 全部, although it
    // heads the list of choices.
    QTest::newRow("grade as prefix") << "all-readers" << QStringList{"grade=07"} << false;
    QTest::newRow("grade 全部") << "all-readers" << QStringList{"grade=全部"} << false;
    QTest::newRow("status 96") << "all-readers" << QStringList{"status=96"} << true;
    // Status must be a known code. 3 has no item, as statusItemOfCode shows, and "0 or 1=1" is not
    // a code at all.
    QTest::newRow("status 3") << "all-readers" << QStringList{"status=3"} << false;
    QTest::newRow("status injection") << "all-readers" << QStringList{"status=0 or 1=1"} << false;
    QTest::newRow("rank with a quote") << "all-readers" << QStringList{"rank=1'"} << false;
    QTest::newRow("top readers dates")
        << "top-readers" << QStringList{"from=2024-01-01", "to=2024-01-31"} << true;
    // February 30 is not a date, so the option is refused.
    QTest::newRow("top books bad date") << "top-books" << QStringList{"from=2024-02-30"} << false;
    QTest::newRow("balance card") << "balance" << QStringList{"card=0512345"} << true;
    QTest::newRow("balance all") << "balance" << QStringList{"all"} << true;
    // The balance report needs exactly one of card or all; neither or both is refused.
    QTest::newRow("balance neither") << "balance" << QStringList{} << false;
    QTest::newRow("balance both") << "balance" << QStringList{"card=1", "all"} << false;
}

void TestReaderReports::optionChecks() {
    QFETCH(QString, report);
    QFETCH(QStringList, given);
    QFETCH(bool, ok);
    SetCurrentDateTime(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    const ReportEntry* entry = FindReport(report);
    QVERIFY(entry);
    QHash<QString, QString> values;
    // The name is the text before the first '=' and the value everything after it, so "0 or 1=1"
    // stays whole. A flag such as "all" gets an empty value.
    for (const QString& g : given)
        values.insert(g.section('=', 0, 0), g.section('=', 1));
    const ReportOptions options = optionsOf(*entry, values);
    QString error = options.check();
    // The entry's own check runs only when the generic check passes and the entry has one.
    if (error.isEmpty() && entry->check)
        error = entry->check(options);
    QCOMPARE(error.isEmpty(), ok);
}

void TestReaderReports::optionStatements_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("all readers by default")
        << "all-readers" << QStringList{} << AllReadersStatement(QString(), QString(), QString());
    QTest::newRow("all readers, every option")
        << "all-readers" << QStringList{"rank=2", "grade=2006", "status=96"}
        << QStringList{kAllHead1,
                       kAllHead2,
                       kAllHead3,
                       " and Rank = 2",
                       " and p.CardNo like '06_______'",
                       " and  p.Status =  96",
                       kAllTail1,
                       kAllTail2};
    // With the clock at 2024-06-01, the default range runs from 2024-05-01 to 2024-06-01.
    QTest::newRow("top readers default range: a month back to today")
        << "top-readers" << QStringList{}
        << TopReadersStatement(QDate(2024, 5, 1), QDate(2024, 6, 1));
    QTest::newRow("top books range")
        << "top-books" << QStringList{"from=2023-09-01", "to=2024-01-31"}
        << TopBooksStatement(QDate(2023, 9, 1), QDate(2024, 1, 31));
    QTest::newRow("now loan") << "now-loan" << QStringList{} << NowLoanStatement();
    QTest::newRow("never loan") << "never-loan" << QStringList{} << NeverLoanStatement();
    // The value " 05'1 " is trimmed, then its quote is doubled.
    QTest::newRow("balance card") << "balance" << QStringList{"card= 05'1 "}
                                  << balanceLines(" and CardNo ='05''1'");
    QTest::newRow("balance all") << "balance" << QStringList{"all"}
                                 << balanceLines(" and p.pBalance < 0 ");
}

void TestReaderReports::optionStatements() {
    QFETCH(QString, report);
    QFETCH(QStringList, given);
    QFETCH(QStringList, lines);
    SetCurrentDateTime(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    const ReportEntry* entry = FindReport(report);
    QVERIFY(entry);
    QHash<QString, QString> values;
    for (const QString& g : given)
        values.insert(g.section('=', 0, 0), g.section('=', 1));
    QCOMPARE(entry->job(optionsOf(*entry, values)).lines, lines);
}

void TestReaderReports::catalogueOrder() {
    // The reader reports follow the loan count distribution, before the loan history, in the
    // order of the report tree.
    QStringList names;
    for (const ReportEntry& e : ReportCatalogue())
        names.append(e.name);
    const int at = names.indexOf("all-readers");
    // at > 0 means other reports come before the reader reports; the next six names must follow in
    // this order.
    QVERIFY(at > 0);
    QCOMPARE(names.mid(at, 6), QStringList({"all-readers", "now-loan", "never-loan", "top-readers",
                                            "top-books", "balance"}));
    QCOMPARE(FindReport("balance")->title, QStringLiteral("欠款查询"));
    QCOMPARE(FindReport("all-readers")->title, QStringLiteral("全部读者人数统计"));
}

void TestReaderReports::rankedCountRun() {
    // Equal counts get distinct consecutive ranks; the total is the sum of column 2.
    ReportRun run(NowLoanShape());
    run.prepare();
    // MakeResult builds a query result from field names and rows of text.
    QueryResult q = MakeResult({"DispName", "minTotal"},
                               {{"计算机学院", "12"}, {"外语学院", "7"}, {"法学院", "7"}});
    run.show(q);
    // Ranks go into column 0 in row order, so the two counts of 7 get ranks 2 and 3.
    QCOMPARE(GridRows(run.grid()), QStringList({"1|计算机学院|12", "2|外语学院|7", "3|法学院|7"}));
    // 12 + 7 + 7 = 26.
    QCOMPARE(run.totalText(0), QStringLiteral("26"));
    QCOMPARE(run.grid().rowTexts(0), QStringList({"排名", "院系", "有借阅的读者人数"}));
    // Auto-sized: the longest text of column 2 is its header of eight Chinese characters.
    QCOMPARE(run.grid().colWidth(2), 8 * 20 + 3);
}

void TestReaderReports::emptyResults_data() {
    QTest::addColumn<ReportShape>("shape");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("totals");
    QTest::newRow("all readers") << AllReadersShape() << QStringList{"Org", "DispName", "minTotal"}
                                 << QStringList{"0"};
    QTest::newRow("never loan") << NeverLoanShape() << QStringList{"DispName", "minTotal"}
                                << QStringList{"0"};
    QTest::newRow("top readers") << TopReadersShape()
                                 << QStringList{"PName", "CardNo", "Addr", "Total"}
                                 << QStringList{"0"};
    // Balance has two totals: the row count "0" and the money total "0.00".
    QTest::newRow("balance") << BalanceShape() << QStringList{"CardNo", "PName",    "DispName",
                                                              "Addr",   "pBalance", "Status"}
                             << QStringList{"0", "0.00"};
}

void TestReaderReports::emptyResults() {
    QFETCH(ReportShape, shape);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, totals);
    ReportRun run(shape);
    run.prepare();
    // One row of "5" in every field is shown first, so the totals differ from the empty ones and
    // the test sees them replaced.
    QList<QStringList> one{QStringList()};
    for (int i = 0; i < fields.size(); ++i)
        one[0].append(QStringLiteral("5"));
    QueryResult full = MakeResult(fields, one);
    run.show(full);
    QVERIFY(run.totalText(0) != totals[0]);
    QueryResult empty = MakeResult(fields, {});
    // The empty result replaces the previous rows rather than adding to them.
    run.show(empty);
    // The header row and one blank row, without a rank number.
    QCOMPARE(run.grid().rowCount(), 2);
    // GridRows joins a row's cells with '|', so a blank row of n columns is n - 1 bars, and no
    // rank is filled in.
    QCOMPARE(GridRows(run.grid()), QStringList{QString(shape.columns - 1, QLatin1Char('|'))});
    QCOMPARE(run.grid().rowTexts(0), shape.headers);
    for (int i = 0; i < totals.size(); ++i)
        QCOMPARE(run.totalText(i), totals[i]);
}

void TestReaderReports::topBooksKeepsWidths() {
    ReportRun run(TopBooksShape());
    run.prepare();
    const QList<int> designed = GridWidths(run.grid());
    // The widths after prepare are the default for the rank column, then 560 and 80.
    QCOMPARE(designed, (QList<int>{ResultGrid::kDefaultColWidth, 560, 80}));
    QueryResult q =
        MakeResult({"F200", "Total"}, {{QString(255, QChar(0x4e66)), "9"}, {"短", "1"}});
    run.show(q);
    QCOMPARE(GridWidths(run.grid()), designed);
    // 9 + 1 = 10, and the second data row gets rank "2".
    QCOMPARE(run.totalText(0), QStringLiteral("10"));
    QCOMPARE(run.grid().cell(0, 2), QStringLiteral("2"));
}

void TestReaderReports::arrearsTotals() {
    // The reporter collects any errors raised while the run shows the result; none are expected
    // here.
    RecordingReporter reporter;
    ReportRun run(BalanceShape());
    run.prepare();
    QueryResult q = MakeResult({"CardNo", "PName", "DispName", "Addr", "pBalance", "Status"},
                               {{"0500001", "甲", "文学院", "中文051", "-1000.5", " 挂失 & 失效 "},
                                {"2010000002", "乙", "理学院", "数学101", "-200", ""},
                                {"2011000003", "丙", "理学院", "物理111", "-0.25", " 正常 "}});
    run.show(q);
    QCOMPARE(run.totalText(0), QStringLiteral("3"));
    // -1000.5 - 200 - 0.25 gives -1,200.75, shown with a group separator and two decimals.
    QCOMPARE(run.totalText(1), QStringLiteral("-1,200.75"));
    QVERIFY(reporter.errors.isEmpty());
    // The status text is stored as given, with its blanks.
    QCOMPARE(run.grid().cell(5, 1), QStringLiteral(" 挂失 & 失效 "));
    // Column 0's width follows the longest card number, which has ten characters.
    QCOMPARE(run.grid().colWidth(0), 10 * 8 + 3);
}

void TestReaderReports::balanceNotANumber() {
    // An empty balance (NULL in the database) is left out of the money total and named in
    // one error; the count, the money total and the widths all belong to the new rows.
    RecordingReporter reporter;
    ReportRun run(BalanceShape());
    run.prepare();
    QueryResult first = MakeResult({"CardNo", "PName", "DispName", "Addr", "pBalance", "Status"},
                                   {{"0500009", "丁", "文学院", "中文051", "-99", " 欠款 "}});
    run.show(first);
    // The first result's money total is -99.00, so the checks below can see that it is replaced.
    QCOMPARE(run.totalText(1), QStringLiteral("-99.00"));
    QueryResult q = MakeResult({"CardNo", "PName", "DispName", "Addr", "pBalance", "Status"},
                               {{"0500001", "甲", "文学院", "中文051", "-10.5", " 欠款 "},
                                {"2010000002", "乙", "理学院", "数学101", "", " 正常 "},
                                {"2011000003", "丙", "理学院", "物理111", "abc", " 正常 "},
                                {"2011000004", "戊", "理学院", "物理111", "2.25", " 正常 "}});
    run.show(q);
    // The count of 4 includes the two rows left out of the money total.
    QCOMPARE(run.totalText(0), QStringLiteral("4"));
    // -10.5 + 2.25 = -8.25. The empty and "abc" balances are skipped.
    QCOMPARE(run.totalText(1), QStringLiteral("-8.25"));
    QCOMPARE(reporter.errors.size(), 1);
    const QString error = reporter.errors.first();
    QVERIFY2(error.startsWith(QStringLiteral("错误|")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("“余额”")), qPrintable(error));
    // Rows are numbered from 1 among the data rows and named with their card number from column 0.
    QVERIFY2(error.contains(QStringLiteral("第 2 行（2010000002）")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("第 3 行（2011000003）")), qPrintable(error));
    QVERIFY(!error.contains(QStringLiteral("0500001")));
    QCOMPARE(run.grid().colWidth(0), 10 * 8 + 3); // auto-sized after the totals
}

void TestReaderReports::skippedRowsMessageIsShort() {
    // The grid has 2 columns and 31 rows: a header row and 30 data rows. Column 1 is never filled
    // below its header.
    ResultGrid grid(2, 31);
    grid.setCell(1, 0, QStringLiteral("余额"));
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, QStringLiteral("C%1").arg(r));
    QList<int> skipped;
    // Every balance cell is blank, so all 30 rows are skipped and the amount is 0.00.
    QCOMPARE(AmountOfNumbersColumn(grid, 1, &skipped), QStringLiteral("0.00"));
    QCOMPARE(skipped.size(), 30);
    const QString message = SkippedRowsMessage(grid, 1, skipped);
    QVERIFY(message.startsWith(QStringLiteral("以下 30 行的“余额”不是数字")));
    // The message names rows up to the tenth and none after it.
    QVERIFY(message.contains(QStringLiteral("第 10 行（C10）")));
    QVERIFY(!message.contains(QStringLiteral("第 11 行")));
    // The line count stays at 11 breaks even though 30 rows were skipped.
    QCOMPARE(message.count(QLatin1Char('\n')), 11);
}

QTEST_GUILESS_MAIN(TestReaderReports)
#include "tst_reader_reports.moc"
