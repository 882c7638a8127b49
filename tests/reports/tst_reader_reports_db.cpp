// The reader statistics and rankings on the small demo database and on hand-made databases:
// the counts checked against independent SQL, the top-100 cut, titles cut to 255 characters,
// readers without a department, the arrears order, count, money total and status labels,
// the card number as a literal, and the report command's exit codes.

#include "ReportTestUtil.h"
#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "common/RecordingReporter.h"
#include "common/RunTool.h"
#include "report/CardNoStatus.h"
#include "report/ReportRun.h"
#include "reports/AllReaders.h"
#include "reports/Balance.h"
#include "reports/NeverLoan.h"
#include "reports/NowLoan.h"
#include "reports/ReportCatalogue.h"
#include "reports/TopBooks.h"
#include "reports/TopReaders.h"

#include <QMap>
#include <QtTest>
#include <memory>

namespace {
// The expected numbers come from plain SQLite on the database file (no program code).
qint64 number(const QString& dbPath, const QString& sql) {
    // The helper reads the first value of the query as a 64-bit integer, so counts and sums
    // compare directly with QString::number of the report's own totals.
    return DirectValue(dbPath, sql).toLongLong();
}

// Department name to count, per data row of a grid.
QMap<QString, QString> countsByName(const ResultGrid& grid, int nameColumn, int countColumn) {
    // Row 0 of a grid is its header, so data rows start at 1. A name seen twice keeps only its
    // last count. Comparing two maps ignores the row order, which verifyRanks checks separately.
    QMap<QString, QString> m;
    for (int r = 1; r < grid.rowCount(); ++r)
        m.insert(grid.cell(nameColumn, r), grid.cell(countColumn, r));
    return m;
}

// The same from a query of two fields, name and count.
QMap<QString, QString> countsByNameSql(const QString& dbPath, const QString& sql) {
    QMap<QString, QString> m;
    // QStringList::value returns an empty string for a missing field, so a short row still yields
    // a pair instead of failing.
    for (const QStringList& row : DirectRows(dbPath, sql))
        m.insert(row.value(0), row.value(1));
    return m;
}

// prepare runs before run, as in every test here. The run is handed back whole because the grid
// and totals are read from it, and references into it stay valid only while the returned pointer
// lives.
std::unique_ptr<ReportRun> runReport(const ReportShape& shape, const ReportJob& job) {
    auto run = std::make_unique<ReportRun>(shape);
    run->prepare();
    run->run(job);
    return run;
}

// Column 0 must hold the row's own rank (row 1 holds "1"), and counts may tie but never rise down
// the list. For example, counts 5, 5, 3 pass and 3, 5 fails.
void verifyRanks(const ResultGrid& grid, int countColumn) {
    for (int r = 1; r < grid.rowCount(); ++r) {
        QCOMPARE(grid.cell(0, r), QString::number(r));
        if (r > 1)
            QVERIFY(grid.cell(countColumn, r - 1).toInt() >= grid.cell(countColumn, r).toInt());
    }
}

// Both days are taken whole and the ends are inclusive. A range from 2026-06-01 to 2026-06-15
// keeps a loan at 2026-06-15 23:59:59 and drops one at 2026-05-31 23:59:59.
const QString kInRange = QStringLiteral("DateLoan between '%1 00:00:00' and '%2 23:59:59'");

// Hand-made readers for the counts per department: departments A and B; reader 1 has two
// books out, 2 has returned everything, 3 never borrowed, 4 is of a department that is not in
// C_PatronOrg (with a book out), 5 never borrowed and has no department either.
const char kReaderCounts[] =
    "insert into C_PatronOrg (Org, DispName, FullName, Rank) values "
    "('1', '文学院', '文学院', 1), ('2', '理学院', '理学院', 1);"
    "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
    "(1, '0711000001', '甲', '1', 'a', 0, 0), (2, '0711000002', '乙', '1', 'a', 0, 0),"
    "(3, '0712000003', '丙', '2', 'b', 0, 0), (4, '0712000004', '丁', '099', 'b', 0, 0),"
    "(5, '0712000005', '戊', '099', 'b', 0, 0), (6, '0712000006', '己', '2', 'b', 0, 0);"
    "insert into C_Loan (Id, CtrlNo, LibId, DateLoan, DateRetu, Org) values "
    "(1, 10, 'ZG', '2026-06-01 09:00:00', null, '1'),"
    "(1, 11, 'ZG', '2026-06-02 09:00:00', null, '1'),"
    "(1, 12, 'ZG', '2026-05-02 09:00:00', '2026-05-09 10:00:00', '1'),"
    "(2, 10, 'ZG', '2026-05-01 09:00:00', '2026-05-03 10:00:00', '1'),"
    "(4, 13, 'ZG', '2026-06-03 09:00:00', null, '099');";
} // namespace

// The shared demo database is built once in initTestCase. Tests needing exact rows build their own
// empty DemoFixture as a local, and init puts the shared settings back before every test function
// and data row.
class TestReaderReportsDb : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void nowAndNeverLoanMatchIndependentCounts_data();
    void nowAndNeverLoanMatchIndependentCounts();
    void readerCountsOnHandMadeRows();
    void noBookOutGivesBlankRow();
    void topHundredOnDemo_data();
    void topHundredOnDemo();
    void topOnHandMadeRows();
    void allReadersOnDemo_data();
    void allReadersOnDemo();
    void allReadersGradesAndStatus_data();
    void allReadersGradesAndStatus();
    void arrearsOnDemo();
    void arrearsOnHandMadeRows();
    void exactSearch_data();
    void exactSearch();
    void nullBalance();
    void command_data();
    void command();

private:
    // This is the demo database used by the tests that compare against independent SQL and by the
    // command tests, which pass its configPath.
    DemoFixture demo;
};

void TestReaderReportsDb::initTestCase() {
    // A failed set-up aborts the whole test case, since every test relies on the demo database or
    // its config.
    QVERIFY(demo.setUp());
}

void TestReaderReportsDb::init() {
    // A hand-made database of an earlier test returned config path and clock when it went.
    SetConfigFilePath(demo.configPath);
    // Noon of the fixture's fixed day is used, so the default date ranges and the current-year
    // checks give the same result on any machine and at any hour.
    SetCurrentDateTime(QDateTime(DemoFixture::today(), QTime(12, 0)));
    // The default locale is pinned so that any number turned into text does not follow the
    // machine's settings.
    QLocale::setDefault(QLocale::c());
}

// ---- readers with books out, readers who never borrowed -------------------------------------

void TestReaderReportsDb::nowAndNeverLoanMatchIndependentCounts_data() {
    QTest::addColumn<bool>("now");
    QTest::addColumn<QString>("condition");
    // A reader counts as having a book out when at least one of their loans has no return date.
    // Reader 2 of kReaderCounts, who returned everything, therefore falls in neither row's set.
    QTest::newRow("now loan") << true
                              << "exists (select 1 from C_Loan l where l.Id = p.Id "
                                 "and l.DateRetu is null)";
    QTest::newRow("never loan") << false << "not exists (select 1 from C_Loan l where l.Id = p.Id)";
}

void TestReaderReportsDb::nowAndNeverLoanMatchIndependentCounts() {
    QFETCH(bool, now);
    QFETCH(QString, condition);
    // Each data row picks its report's shape and job. The rest of the check is identical because
    // both grids share the rank, department and count layout.
    auto run =
        now ? runReport(NowLoanShape(), NowLoanJob()) : runReport(NeverLoanShape(), NeverLoanJob());
    const ResultGrid& g = run->grid();
    const QString conn = demo.dbPath;
    const QString where =
        " from C_Patron p join C_PatronOrg po on po.Org = p.Org where " + condition;
    // The condition is an exists test on the reader, so a reader with several open loans is still
    // counted once.
    const qint64 expected = number(conn, "select count(*)" + where);
    // Requiring a non-zero count keeps the comparison from passing trivially as 0 against 0.
    QVERIFY(expected > 0);
    QCOMPARE(run->totalText(0), QString::number(expected));
    // Columns 1 and 2 are the department name and its reader count, and the per-department split
    // must match the grouped SQL.
    QCOMPARE(countsByName(g, 1, 2), countsByNameSql(conn, "select po.DispName, count(*)" + where +
                                                              " group by po.DispName"));
    verifyRanks(g, 2);
    // Readers of the department that is gone from C_PatronOrg are counted nowhere.
    QVERIFY(number(conn, "select count(*) from C_Patron where Org not in "
                         "(select Org from C_PatronOrg)") > 0);
}

void TestReaderReportsDb::readerCountsOnHandMadeRows() {
    DemoFixture db;
    // The empty database receives only the rows of kReaderCounts, so every count below can be
    // traced by hand.
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(kReaderCounts));
    // Reader 1, with two books out, is counted once; 2 (all returned) in neither report;
    // 4 and 5 (no department) in neither.
    auto now = runReport(NowLoanShape(), NowLoanJob());
    // Department 1 has readers 1 and 2, and only reader 1 holds unreturned loans, giving one
    // reader in one row. Reader 4's open loan is dropped with its department.
    QCOMPARE(GridRows(now->grid()), QStringList{"1|文学院|1"});
    QCOMPARE(now->totalText(0), QStringLiteral("1"));
    auto never = runReport(NeverLoanShape(), NeverLoanJob());
    // Department 2 has readers 3 and 6, neither with any loan, giving 2. Department 1 has no
    // never-borrowed reader, so it has no row.
    QCOMPARE(GridRows(never->grid()), QStringList{"1|理学院|2"});
    QCOMPARE(never->totalText(0), QStringLiteral("2"));
}

void TestReaderReportsDb::noBookOutGivesBlankRow() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(kReaderCounts));
    // Giving every loan a return date leaves no reader with a book out.
    QVERIFY(db.exec("update C_Loan set DateRetu = '2026-06-10 10:00:00'"));
    auto now = runReport(NowLoanShape(), NowLoanJob());
    // An empty result still produces one data row of three blank cells, not a grid with only its
    // header.
    QCOMPARE(GridRows(now->grid()), QStringList{"||"});
    QCOMPARE(now->totalText(0), QStringLiteral("0"));
}

// ---- the top 100 ------------------------------------------------------------------------------

void TestReaderReportsDb::topHundredOnDemo_data() {
    QTest::addColumn<bool>("readers");
    QTest::newRow("top readers") << true;
    QTest::newRow("top books") << false;
}

void TestReaderReportsDb::topHundredOnDemo() {
    // The demo's last month has more than 100 readers and titles: exactly 100 rows, and the
    // total is the sum over those 100 only.
    QFETCH(bool, readers);
    const QDate start = DefaultRangeStart();
    const QDate end = DefaultRangeEnd();
    auto run = readers ? runReport(TopReadersShape(), TopReadersJob(start, end))
                       : runReport(TopBooksShape(), TopBooksJob(start, end));
    // The readers grid is rank, name, card number, address and count, so its count sits in column
    // 4. The books grid is rank, title and count, so its count sits in column 2.
    const int countColumn = readers ? 4 : 2;
    const ResultGrid& g = run->grid();
    // 101 rows means the header plus exactly 100 ranked rows.
    QCOMPARE(g.rowCount(), 101);
    verifyRanks(g, countColumn);

    const QString conn = demo.dbPath;
    const QString range = kInRange.arg(StatementDate(start), StatementDate(end));
    // Readers are grouped by card number after joining C_PatronOrg. Books are grouped by title
    // (F200) without touching C_Patron, so two records with one title form one group.
    const QString groups =
        readers ? "select count(a.Id) as n from C_Loan a join C_Patron b on a.Id = b.Id "
                  "join C_PatronOrg c on b.Org = c.Org where " +
                      range + " group by b.CardNo"
                : "select count(a.CtrlNo) as n from C_Loan a join B_Brief b on a.CtrlNo = "
                  "b.CtrlNo where " +
                      range + " group by b.F200";
    // More than 100 groups must exist, otherwise the cut at 100 would not be tested.
    QVERIFY(number(conn, "select count(*) from (" + groups + ")") > 100);
    const qint64 top100 =
        number(conn, "select sum(n) from (" + groups + " order by n desc limit 100)");
    QCOMPARE(run->totalText(0), QString::number(top100));
    // The full sum exceeding the top-100 sum shows that the report's total covers only the listed
    // rows.
    QVERIFY(number(conn, "select sum(n) from (" + groups + ")") > top100);
}

void TestReaderReportsDb::topOnHandMadeRows() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    // The title is 300 copies of one character, longer than the 255 the books report keeps.
    const QString longTitle = QString(300, QChar(0x957f)); // 300 characters
    QVERIFY(
        db.exec("insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', 'A', 'A', 1);"
                "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
                "(1, '201011000001', '甲', '1', '数学1001班', 0, 0),"
                "(2, '201011000002', '乙', '099', '数学1001班', 0, 0);"
                "insert into B_Brief (CtrlNo, F200, F01x) values "
                "(10, '" +
                longTitle +
                "', null), (11, '同名书', null), (12, '同名书', null);"
                "insert into C_Loan (Id, CtrlNo, LibId, DateLoan, DateRetu, Org) values "
                "(1, 10, 'ZG', '2026-06-01 00:00:00', null, '1'),"
                "(1, 11, 'ZG', '2026-06-15 23:59:59', null, '1'),"
                "(2, 12, 'ZG', '2026-06-02 09:00:00', null, '099'),"
                "(2, 10, 'ZG', '2026-06-03 09:00:00', null, '099'),"
                "(1, 11, 'ZG', '2026-05-31 23:59:59', null, '1'),"
                "(1, 12, 'ZG', '2026-06-16 00:00:00', null, '1');"));
    const QDate start(2026, 6, 1);
    const QDate end(2026, 6, 15);
    // Reader 2 has no department: not in the readers ranking, but in the books ranking.
    auto readers = runReport(TopReadersShape(), TopReadersJob(start, end));
    // In range are reader 1's loans at 06-01 00:00:00 and 06-15 23:59:59, giving 2. The loans at
    // 05-31 23:59:59 and 06-16 00:00:00 fall outside, and reader 2 drops with department 099.
    QCOMPARE(GridRows(readers->grid()), QStringList{"1|甲|201011000001|数学1001班|2"});
    QCOMPARE(readers->totalText(0), QStringLiteral("2"));
    // Two records of one title count as one title; the long title is cut to 255 characters.
    auto books = runReport(TopBooksShape(), TopBooksJob(start, end));
    const ResultGrid& g = books->grid();
    // The four in-range loans are record 10 twice and records 11 and 12 once each. Records 11 and
    // 12 share a title, so the grid has a header and two titles, each with 2, totalling 4.
    QCOMPARE(g.rowCount(), 3);
    QCOMPARE(books->totalText(0), QStringLiteral("4"));
    QMap<QString, QString> byTitle = countsByName(g, 1, 2);
    QCOMPARE(byTitle.value("同名书"), QStringLiteral("2"));
    // The lookup key is the cut title, 255 copies of the same character.
    QCOMPARE(byTitle.value(QString(255, QChar(0x957f))), QStringLiteral("2"));
    // A range without loans: one blank row and the total 0.
    auto none = runReport(TopBooksShape(), TopBooksJob(QDate(2020, 1, 1), QDate(2020, 1, 31)));
    // An empty result gives one row of three blank cells.
    QCOMPARE(GridRows(none->grid()), QStringList{"||"});
    QCOMPARE(none->totalText(0), QStringLiteral("0"));
}

// ---- all readers ------------------------------------------------------------------------------

void TestReaderReportsDb::allReadersOnDemo_data() {
    // Each row gives the rank line from RankFilterLine, the grade text, an index into
    // StatusChoiceItems, and an independent SQL condition that must select the same readers.
    QTest::addColumn<QString>("rankLine");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<int>("statusIndex");
    QTest::addColumn<QString>("condition"); // the same filter, written independently
    // An empty rank line, an empty grade and status index 0 are paired with 1 = 1, so together
    // they must apply no filter.
    QTest::newRow("everyone") << ""
                              << "" << 0 << "1 = 1";
    QTest::newRow("reader type 1") << RankFilterLine("1") << "" << 0 << "po.Rank = 1";
    // Grade 2007 is checked against nine-character cards beginning "07", while grade 2024 is
    // checked against eleven-character cards beginning "2024".
    QTest::newRow("grade 2007") << ""
                                << "2007" << 0
                                << "length(p.CardNo) = 9 and substr(p.CardNo, 1, 2) = '07'";
    QTest::newRow("grade 2024") << ""
                                << "2024" << 0
                                << "length(p.CardNo) = 11 and substr(p.CardNo, 1, 4) = '2024'";
    // Status indexes are paired with exact equality tests: index 13 with 96, index 3 with 2 and
    // index 5 with 8. Readers whose status merely contains those bits must not match.
    QTest::newRow("status 96") << ""
                               << "" << 13 << "p.Status = 96";
    QTest::newRow("status 2, not 10, 66 or 74") << ""
                                                << "" << 3 << "p.Status = 2";
    QTest::newRow("status 8 and grade 2025") << ""
                                             << "2025" << 5
                                             << "p.Status = 8 and length(p.CardNo) = 11 and "
                                                "substr(p.CardNo, 1, 4) = '2025'";
}

void TestReaderReportsDb::allReadersOnDemo() {
    QFETCH(QString, rankLine);
    QFETCH(QString, grade);
    QFETCH(int, statusIndex);
    QFETCH(QString, condition);
    const QStringList items = StatusChoiceItems();
    auto run = runReport(
        AllReadersShape(),
        AllReadersJob(rankLine, grade, StatusFilterLine(statusIndex, items[statusIndex])));
    const QString conn = demo.dbPath;
    const QString from =
        " from C_Patron p join C_PatronOrg po on p.Org = po.Org where " + condition;
    const qint64 expected = number(conn, "select count(*)" + from);
    QVERIFY2(expected > 0, "the demo has readers of this kind");
    QCOMPARE(run->totalText(0), QString::number(expected));
    QCOMPARE(
        countsByName(run->grid(), 1, 2),
        countsByNameSql(conn, "select po.DispName, count(*)" + from + " group by po.DispName"));
    // Ordered by department code.
    const ResultGrid& g = run->grid();
    // The loop starts at row 2 so each row is compared with the one above. The comparison is a
    // strict text comparison, so no two rows may share the column 0 value.
    for (int r = 2; r < g.rowCount(); ++r)
        QVERIFY(g.cell(0, r - 1) < g.cell(0, r));
}

void TestReaderReportsDb::allReadersGradesAndStatus_data() {
    QTest::addColumn<QString>("grade");
    QTest::addColumn<int>("statusIndex");
    QTest::addColumn<QString>("total");
    // Cards: 071100001 (9, grade 2007, status 96), 0711000002 (10 characters), 2007110001
    // (10), 20071100001 (11, starts with 2007), 20101100001 (11, grade 2010, status 3),
    // 081100001 (9, grade 2008, status 64), 091100001 (9).
    QTest::newRow("all, every code known or not") << "" << 0 << "7";
    // Only the nine-character 071100001 matches. The eleven-character 20071100001 begins with 2007
    // yet does not count.
    QTest::newRow("2007: nine characters only") << "2007" << 0 << "1";
    QTest::newRow("2010: eleven characters") << "2010" << 0 << "1";
    // The only 2008 card has status 64, so adding status 96 leaves nothing.
    QTest::newRow("2008 and status 96") << "2008" << 13 << "0";
    QTest::newRow("status 96") << "" << 13 << "1";
    // Status 64 matches reader 6 alone, not reader 1 whose status is 96. No reader has status
    // exactly 32, hence the 0 below.
    QTest::newRow("status 64, not 96") << "" << 9 << "1";
    QTest::newRow("status 32, not 96") << "" << 8 << "0";
}

void TestReaderReportsDb::allReadersGradesAndStatus() {
    QFETCH(QString, grade);
    QFETCH(int, statusIndex);
    QFETCH(QString, total);
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(
        db.exec("insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', 'A', 'A', 1);"
                "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
                "(1, '071100001', 'a', '1', '', 0, 96), (2, '0711000002', 'b', '1', '', 0, 0),"
                "(3, '2007110001', 'c', '1', '', 0, 0), (4, '20071100001', 'd', '1', '', 0, 0),"
                "(5, '20101100001', 'e', '1', '', 0, 3), (6, '081100001', 'f', '1', '', 0, 64),"
                "(7, '091100001', 'g', '1', '', 0, 0);"));
    const QStringList items = StatusChoiceItems();
    auto run = runReport(
        AllReadersShape(),
        AllReadersJob(QString(), grade, StatusFilterLine(statusIndex, items[statusIndex])));
    QCOMPARE(run->totalText(0), total);
    // A zero total must come with the single blank row, not a department row showing 0.
    if (total == QLatin1String("0"))
        QCOMPARE(GridRows(run->grid()), QStringList{"||"});
    else
        QCOMPARE(GridRows(run->grid()), QStringList{"1|A|" + total});
}

// ---- arrears ----------------------------------------------------------------------------------

void TestReaderReportsDb::arrearsOnDemo() {
    // The reporter collects the errors raised during the run, and they are checked to be empty
    // afterwards.
    RecordingReporter reporter;
    auto run = runReport(BalanceShape(), BalanceAllJob());
    const QString conn = demo.dbPath;
    const QString from =
        " from C_Patron p join C_PatronOrg po on p.Org = po.Org where p.pBalance < 0";
    const qint64 count = number(conn, "select count(*)" + from);
    QVERIFY(count > 0);
    QCOMPARE(run->totalText(0), QString::number(count));
    const double sum = DirectValue(conn, "select sum(p.pBalance)" + from).toDouble();
    // totalText(1) is the money total and must equal the SQL sum passed through FormatAmount.
    QCOMPARE(run->totalText(1), FormatAmount(sum));
    QVERIFY(reporter.errors.isEmpty());
    const ResultGrid& g = run->grid();
    // Column 4 is the balance, sorted ascending so the largest debt comes first.
    for (int r = 2; r < g.rowCount(); ++r)
        QVERIFY(g.cell(4, r - 1).toDouble() <= g.cell(4, r).toDouble());
}

void TestReaderReportsDb::arrearsOnHandMadeRows() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(
        "insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', '文学院', 'W', 1);"
        "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
        "(1, '051100001', '甲', '1', '中文0501班', -200, 3),"
        "(2, '20101100002', '乙', '1', '中文1001班', -0.25, 0),"
        "(3, '20111100003', '丙', '1', '中文1101班', -1000.5, 96),"
        "(4, '20111100004', '丁', '1', '中文1101班', 0, 8),"
        "(5, '20111100005', '戊', '1', '中文1101班', 30.5, 0),"
        "(6, '20111100006', '己', '099', '中文1101班', -5, 8);"));
    // Readers 3, 1 and 2 owe 1000.5, 200 and 0.25. Reader 6 owes 5 but is in department 099, and
    // readers 4 and 5 owe nothing, so the count is 3 and the total is -1,200.75.
    auto run = runReport(BalanceShape(), BalanceAllJob());
    // Largest debt first; the reader without a department is not listed.
    QCOMPARE(GridRows(run->grid()),
             QStringList({"20111100003|丙|文学院|中文1101班|-1000.5| 挂失 & 失效 ",
                          "051100001|甲|文学院|中文0501班|-200|",
                          "20101100002|乙|文学院|中文1001班|-0.25| 正常 "}));
    QCOMPARE(run->totalText(0), QStringLiteral("3"));
    QCOMPARE(run->totalText(1), QStringLiteral("-1,200.75"));
    // The widest card number has 11 characters, and the column width is 11 * 8 + 3 = 91.
    QCOMPARE(run->grid().colWidth(0), 11 * 8 + 3);
}

void TestReaderReportsDb::exactSearch_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("money");
    QTest::newRow("a deposit") << "20111100005"
                               << QStringList{"20111100005|戊|文学院|c|1234.5| 正常 "} << "1"
                               << "1,234.50";
    QTest::newRow("blanks around the keyword")
        << "  051100001 " << QStringList{"051100001|甲|文学院|c|-2| 违约 "} << "1"
        << "-2.00";
    // A prefix of a card does not match, because the comparison is exact. No match yields one row
    // of six blank cells, a count of 0 and 0.00.
    QTest::newRow("no such card") << "0511" << QStringList{"|||||"} << "0"
                                  << "0.00";
    QTest::newRow("a quote in the card number compares exactly")
        << "O'Neil01" << QStringList{"O'Neil01|庚|文学院|c|-1| 欠款 & 失效 & 自停 "} << "1"
        << "-1.00";
    // Both this keyword and the next are compared as whole card texts, so they match nothing and
    // must raise no error.
    QTest::newRow("a quote cannot widen the search")
        << "x' or '1'='1" << QStringList{"|||||"} << "0"
        << "0.00";
    QTest::newRow("a comment cannot cut the statement")
        << "051100001'--" << QStringList{"|||||"} << "0"
        << "0.00";
    // An empty keyword is not treated as "all readers": it matches only reader 8, whose card
    // number is the empty text.
    QTest::newRow("empty keyword: the empty card number")
        << "" << QStringList{"|辛|文学院|c|0| 正常 "} << "1"
        << "0.00";
}

void TestReaderReportsDb::exactSearch() {
    QFETCH(QString, keyword);
    QFETCH(QStringList, rows);
    QFETCH(QString, count);
    QFETCH(QString, money);
    RecordingReporter reporter;
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(
        "insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', '文学院', 'W', 1);"
        "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
        "(1, '051100001', '甲', '1', 'c', -2, 16),"
        "(5, '20111100005', '戊', '1', 'c', 1234.5, 0),"
        "(7, 'O''Neil01', '庚', '1', 'c', -1, 328),"
        "(8, '', '辛', '1', 'c', 0, 0);"));
    auto run = runReport(BalanceShape(), BalanceSearchJob(keyword));
    QCOMPARE(GridRows(run->grid()), rows);
    QCOMPARE(run->totalText(0), count);
    QCOMPARE(run->totalText(1), money);
    // On failure, the collected errors are printed in the message.
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
}

void TestReaderReportsDb::nullBalance() {
    // A balance the database holds as NULL reads as empty text: the count and the money total
    // both describe the new rows, the money total sums the numbers, and one error names the
    // row left out.
    RecordingReporter reporter;
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(
        "drop table C_Patron;"
        "create table C_Patron (Id integer primary key, CardNo varchar(20), PName varchar(40),"
        " Org varchar(20), Addr varchar(60), pBalance money null, Status integer);"
        "insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('1', '文学院', 'W', 1);"
        "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
        "(1, '051100001', '甲', '1', 'c', -2.5, 8),"
        "(2, '051100002', '乙', '1', 'c', null, 0),"
        "(3, '051100003', '丙', '1', 'c', -7, 8);"));
    // One prepare serves two runs, and the second run's grid and totals replace those of the
    // first.
    ReportRun run(BalanceShape());
    run.prepare();
    run.run(BalanceSearchJob("051100003"));
    // The first run gives a plain result. It raises no error, so the single error counted below
    // comes only from the NULL row.
    QCOMPARE(run.totalText(1), QStringLiteral("-7.00"));
    run.run(BalanceSearchJob("051100002"));
    // The NULL balance shows as an empty cell, the row is still counted, and the money total stays
    // at 0.00.
    QCOMPARE(GridRows(run.grid()), QStringList{"051100002|乙|文学院|c|| 正常 "});
    QCOMPARE(run.totalText(0), QStringLiteral("1"));
    QCOMPARE(run.totalText(1), QStringLiteral("0.00"));
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors[0].contains(QStringLiteral("第 1 行（051100002）")),
             qPrintable(reporter.errors[0]));
    // The only card listed has 9 characters, giving a width of 9 * 8 + 3 = 75.
    QCOMPARE(run.grid().colWidth(0), 9 * 8 + 3);
}

// ---- the report command ------------------------------------------------------------------------

void TestReaderReportsDb::command_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("out"); // texts the output holds
    // Exit code 2 marks a rejected command line and 0 a completed report. The listed texts must
    // all appear in the standard output.
    QTest::newRow("balance needs --card or --all") << QStringList{"balance"} << 2 << QStringList{};
    QTest::newRow("balance takes only one")
        << QStringList{"balance", "--card", "1", "--all"} << 2 << QStringList{};
    QTest::newRow("grade before 2005")
        << QStringList{"all-readers", "--grade", "2004"} << 2 << QStringList{};
    // The accepted grades run from 2005 to the current year, and the current year comes from the
    // date passed in the environment below.
    QTest::newRow("grade after this year")
        << QStringList{"all-readers", "--grade", "2027"} << 2 << QStringList{};
    QTest::newRow("unknown status")
        << QStringList{"all-readers", "--status", "3"} << 2 << QStringList{};
    QTest::newRow("statement of status 96")
        << QStringList{"all-readers", "--status", "96", "--grade", "2008", "--sql"} << 0
        << QStringList{" and p.CardNo like '08_______'\r\n and  p.Status =  96\r\n"};
    QTest::newRow("statement of top books")
        << QStringList{"top-books", "--from", "2026-06-01", "--to", "2026-06-15", "--sql"} << 0
        << QStringList{" set rowcount 100\r\n select convert(nvarchar(255),F200) as F200, \r\n"};
    QTest::newRow("all arrears") << QStringList{"balance", "--all"} << 0
                                 << QStringList{"图书证号", "总计: ", "欠款总额: -"};
    QTest::newRow("top readers") << QStringList{"top-readers"} << 0
                                 << QStringList{"排名", "借书总计: "};
    QTest::newRow("top books") << QStringList{"top-books"} << 0
                               << QStringList{"题名", "借阅总次数: "};
    QTest::newRow("never loan") << QStringList{"never-loan", "--format", "csv"} << 0
                                << QStringList{"排名,院系,从未借阅过的读者人数"};
}

void TestReaderReportsDb::command() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, out);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process inherits the system environment plus the fixture's fixed date in
    // TAMBRIX_TODAY, so its date-dependent checks agree with the in-process tests.
    env.insert("TAMBRIX_TODAY", DemoFixture::today().toString("yyyy-MM-dd"));
    const ToolRun r = RunTool(
        QStringList{"report"} + args + QStringList{"--config", demo.configPath}, QByteArray(), env);
    // The tool's error output is shown when the exit code differs from the expected one.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    for (const QString& text : out)
        QVERIFY2(r.out.contains(text), qPrintable(r.out.left(2000)));
    // Every rejected command line must also explain itself on the error output.
    if (exitCode == 2)
        QVERIFY(!r.err.isEmpty());
}

// The test runs with a core application and no GUI.
QTEST_GUILESS_MAIN(TestReaderReportsDb)
#include "tst_reader_reports_db.moc"
