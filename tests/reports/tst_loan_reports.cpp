// The six loan reports run on databases: hand-made ones that show one edge case each with
// exactly the rows it needs, and the small demo database for what must hold on real data.

#include "ReportTestUtil.h"
#include "common/DemoFixture.h"
#include "common/RecordingReporter.h"
#include "db/ADOHelper.h"
#include "report/ReportRun.h"
#include "reports/LoanBookClass.h"
#include "reports/LoanDate.h"
#include "reports/LoanDepartment.h"
#include "reports/LoanDistribute.h"
#include "reports/LoanHistory.h"
#include "reports/LoanStation.h"

#include <QSet>
#include <QtTest>

Q_DECLARE_METATYPE(LoanEvent)
Q_DECLARE_METATYPE(DateGroup)

namespace {
// Runs a job the way a window does: prepare (first show), then the run.
struct Ran {
    QStringList rows;
    QStringList headers;
    QStringList totals;
    QStringList summary;
};

Ran runJob(const ReportShape& shape, const ReportJob& job) {
    ReportRun run(shape);
    run.prepare();
    run.run(job);
    Ran r;
    r.rows = GridRows(run.grid());
    r.headers = run.grid().rowTexts(0);
    for (int i = 0; i < run.totalCount(); ++i)
        r.totals.append(run.totalText(i));
    r.summary = run.summaryLines();
    return r;
}

// Column c of rows joined with "|".
QStringList column(const QStringList& rows, int c) {
    QStringList out;
    for (const QString& r : rows)
        out.append(r.split('|').value(c));
    return out;
}

qint64 sumOf(const QStringList& values) {
    qint64 s = 0;
    for (const QString& v : values)
        s += v.toLongLong();
    return s;
}

QStringList ranks(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out.append(QString::number(i));
    return out;
}

// One value from the database.
QString scalar(const QString& sql) {
    QueryPtr q = OpenQuery(SybaseKind(), sql);
    return q->value(0);
}

QString loan(int id, int ctrl, const QString& lib, const QString& lent, const QString& back,
             const QString& org, int loanWs, int retuWs) {
    return QStringLiteral("insert into C_Loan values (%1, %2, '%3', '%4', %5, '%6', %7, %8);")
        .arg(id)
        .arg(ctrl)
        .arg(lib, lent, back.isEmpty() ? QStringLiteral("null") : "'" + back + "'", org)
        .arg(loanWs)
        .arg(retuWs < 0 ? QStringLiteral("null") : QString::number(retuWs));
}

QSet<QString> asSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

// "group|count" of each row, without the rank.
QStringList groupAndCount(const QStringList& rows) {
    QStringList out;
    for (const QString& r : rows)
        out.append(r.section('|', 1));
    return out;
}

const QDate kJan1(2023, 1, 1);
const QDate kJan20(2024, 1, 20);
} // namespace

class TestLoanReports : public QObject {
    Q_OBJECT
private slots:
    void dateGroups_data();
    void dateGroups();
    void dateEmptyRange();
    void stations_data();
    void stations();
    void departments_data();
    void departments();
    void bookClasses();
    void history_data();
    void history();
    void distribution();
    void distributionEmptyForAType();
    void demoTotalsMatchTheLoans_data();
    void demoTotalsMatchTheLoans();
    void demoDistribution();

private:
    void loansByDateFixture(DemoFixture& db);
};

// Loans for the date report: the range 1 January 2023 .. 20 January 2024.
void TestLoanReports::loansByDateFixture(DemoFixture& db) {
    QVERIFY(db.setUpEmpty());
    db.exec(loan(1, 1, "ZG", "2023-01-05 10:00:00", "2023-02-01 09:00:00", "1", 1, 1) + // Thu
            loan(1, 2, "ZG", "2024-01-10 09:00:00", "", "1", 1, -1) +                   // Wed
            loan(2, 3, "ZG", "2024-01-20 23:59:59", "", "1", 1, -1) +                   // Sat
            loan(2, 4, "ZG", "2023-03-15 14:00:00", "2023-03-16 10:30:00", "1", 1, 1) + // Wed
            loan(3, 5, "ZG", "2024-01-21 00:00:00", "", "1", 1, -1) + // the day after: out
            loan(3, 6, "ZG", "2022-12-31 23:59:59", "2023-01-02 11:00:00", "1", 1, 1));
}

void TestLoanReports::dateGroups_data() {
    QTest::addColumn<LoanEvent>("event");
    QTest::addColumn<DateGroup>("group");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    // January gathers both Januaries; 23:59:59 of the end date counts, the next day does not.
    QTest::newRow("loans by month")
        << LoanEvent::Loan << DateGroup::Month << QStringList{"1|1|3", "2|3|1"} << "4";
    // Sunday = 1: Wednesday 4 twice, Thursday 5, Saturday 7.
    QTest::newRow("loans by weekday")
        << LoanEvent::Loan << DateGroup::Weekday << QStringList{"1|4|2", "2|5|1", "3|7|1"} << "4";
    // Returns by the return date alone: lent before the range, returned inside it counts;
    // books still out never count.
    QTest::newRow("returns by month")
        << LoanEvent::Return << DateGroup::Month << QStringList{"1|1|1", "2|2|1", "3|3|1"} << "3";
}

void TestLoanReports::dateGroups() {
    QFETCH(LoanEvent, event);
    QFETCH(DateGroup, group);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    DemoFixture db;
    loansByDateFixture(db);
    const Ran r = runJob(LoanDateShape(), LoanDateJob(event, group, kJan1, kJan20));
    QCOMPARE(r.headers, LoanDateHeaders(group));
    QCOMPARE(column(r.rows, 0), ranks(rows.size()));
    QCOMPARE(column(r.rows, 2), column(rows, 2)); // counts, largest first
    // Groups with equal counts come in the database's order.
    QCOMPARE(asSet(groupAndCount(r.rows)), asSet(groupAndCount(rows)));
    QCOMPARE(r.totals, QStringList{total});
}

void TestLoanReports::dateEmptyRange() {
    DemoFixture db;
    loansByDateFixture(db);
    // End before start: the header row, one blank row without rank, total "0".
    const Ran r =
        runJob(LoanDateShape(), LoanDateJob(LoanEvent::Loan, DateGroup::Hour, kJan20, kJan1));
    QCOMPARE(r.rows, QStringList{"||"});
    QCOMPARE(r.headers, QStringList({"排序", "小时", "小计"}));
    QCOMPARE(r.totals, QStringList{"0"});
}

void TestLoanReports::stations_data() {
    QTest::addColumn<LoanEvent>("event");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    // Two station numbers sharing a name are one row; an unknown station counts nowhere.
    QTest::newRow("loan stations")
        << LoanEvent::Loan << QStringList{"1|自助借还机|2", "2|总馆|1"} << "3";
    // Returns by return station and return date: lent before the range counts.
    QTest::newRow("return stations") << LoanEvent::Return << QStringList{"1|分馆|2"} << "2";
}

void TestLoanReports::stations() {
    QFETCH(LoanEvent, event);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    db.exec("insert into P_Station values (1, '总馆'), (2, '分馆'), (3, '自助借还机'), "
            "(4, '自助借还机');" +
            loan(1, 1, "ZG", "2024-01-03 10:00:00", "2024-01-09 10:00:00", "1", 1, 2) +
            loan(1, 2, "ZG", "2024-01-04 10:00:00", "", "1", 3, -1) +
            loan(1, 3, "ZG", "2024-01-05 10:00:00", "", "1", 4, -1) +
            loan(1, 4, "ZG", "2024-01-06 10:00:00", "", "1", 99, -1) +
            loan(1, 5, "ZG", "2023-11-06 10:00:00", "2024-01-15 10:00:00", "1", 1, 2));
    ReportRun run(LoanStationShape());
    run.prepare();
    QCOMPARE(run.grid().cell(1, 0), QStringLiteral("借书站点|还书站点"));
    run.run(LoanStationJob(event, QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QCOMPARE(GridRows(run.grid()), rows);
    QCOMPARE(run.totalText(0), total);
    QCOMPARE(run.grid().cell(1, 0),
             event == LoanEvent::Loan ? QStringLiteral("借书站点") : QStringLiteral("还书站点"));
    // A range without loans: one blank row, total "0", the header of the pressed button.
    run.run(LoanStationJob(event, QDate(2020, 1, 1), QDate(2020, 1, 31)));
    QCOMPARE(GridRows(run.grid()), QStringList{"||"});
    QCOMPARE(run.totalText(0), QStringLiteral("0"));
    QCOMPARE(run.grid().cell(1, 0),
             event == LoanEvent::Loan ? QStringLiteral("借书站点") : QStringLiteral("还书站点"));
}

void TestLoanReports::departments_data() {
    QTest::addColumn<LoanEvent>("event");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    // Departments sharing a full name are one row; an unknown Org counts nowhere.
    QTest::newRow("loans, all types")
        << LoanEvent::Loan << "" << QStringList{"1|计算机学院|3", "2|外语学院|1"} << "4";
    QTest::newRow("loans, type 1")
        << LoanEvent::Loan << "1" << QStringList{"1|计算机学院|2"} << "2";
    QTest::newRow("returns, all types")
        << LoanEvent::Return << "" << QStringList{"1|计算机学院|1"} << "1";
    // Still out, however old, whatever the dates.
    QTest::newRow("still out, all types")
        << LoanEvent::NotReturned << "" << QStringList{"1|计算机学院|3", "2|外语学院|2"} << "5";
    QTest::newRow("still out, type 2")
        << LoanEvent::NotReturned << "2" << QStringList{"1|外语学院|2", "2|计算机学院|1"} << "3";
    QTest::newRow("a type without loans") << LoanEvent::Loan << "9" << QStringList{"||"} << "0";
}

void TestLoanReports::departments() {
    QFETCH(LoanEvent, event);
    QFETCH(QString, rank);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    db.exec("insert into C_PatronOrg values ('1', '计算机', '计算机学院', 1), "
            "('2', '外语', '外语学院', 2), ('3', '计算机(分)', '计算机学院', 2);" +
            loan(1, 1, "ZG", "2024-01-03 10:00:00", "2024-01-05 10:00:00", "1", 1, 1) +
            loan(1, 2, "ZG", "2024-01-04 10:00:00", "", "1", 1, -1) +
            loan(2, 3, "ZG", "2024-01-05 10:00:00", "", "3", 1, -1) +
            loan(3, 4, "ZG", "2024-01-06 10:00:00", "", "2", 1, -1) +
            loan(4, 5, "ZG", "2024-01-07 10:00:00", "", "999", 1, -1) +
            loan(3, 6, "ZG", "2019-05-06 10:00:00", "", "2", 1, -1) +
            loan(5, 7, "ZG", "2018-05-06 10:00:00", "", "1", 1, -1));
    const Ran r = runJob(LoanDepartmentShape(),
                         LoanDepartmentJob(event, QDate(2024, 1, 1), QDate(2024, 1, 31),
                                           rank.isEmpty() ? QString() : RankFilterLine(rank)));
    QCOMPARE(r.rows, rows);
    QCOMPARE(r.totals, QStringList{total});
    QCOMPARE(r.headers, QStringList({"排名", "部门名称", "小计"}));
}

void TestLoanReports::bookClasses() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    // Both I call numbers are one class; a record with two call numbers in the loan's library
    // counts twice; one with its call number only in another library is not counted.
    db.exec("insert into B_CallNo values (1, 'I247.5/123', 'ZG'), (2, 'I313/45', 'ZG'), "
            "(3, 'TP312/1', 'ZG'), (3, 'TP311/2', 'ZG'), (4, 'K825/3', 'FG');" +
            loan(1, 1, "ZG", "2024-01-03 10:00:00", "", "1", 1, -1) +
            loan(2, 1, "ZG", "2024-01-04 10:00:00", "", "1", 1, -1) +
            loan(1, 2, "ZG", "2024-01-05 10:00:00", "", "1", 1, -1) +
            loan(1, 3, "ZG", "2024-01-06 10:00:00", "", "1", 1, -1) +
            loan(1, 4, "ZG", "2024-01-07 10:00:00", "", "1", 1, -1));
    const Ran r =
        runJob(LoanBookClassShape(), LoanBookClassJob(QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QCOMPARE(r.rows, QStringList({"1|I|3", "2|T|2"}));
    QCOMPARE(r.totals, QStringList{"5"});
    QCOMPARE(r.headers, QStringList({"排名", "中图法分类", "小计"}));
    const Ran empty =
        runJob(LoanBookClassShape(), LoanBookClassJob(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    QCOMPARE(empty.rows, QStringList{"||"});
    QCOMPARE(empty.totals, QStringList{"0"});
}

void TestLoanReports::history_data() {
    QTest::addColumn<LoanEvent>("event");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QStringList>("rows");
    const QString a = "2024-01-10 08:00:00|2024-01-20 09:00:00|2015000001|王伟|数据结构|TP311/2";
    const QString b = "2024-01-10 08:00:00|2024-01-20 09:00:00|2015000001|王伟|数据结构|TP312/1";
    const QString c = "2024-01-12 23:59:59||0701001|李娜|红楼梦|I242/7";
    const QString d = "2023-12-30 10:00:00|2024-01-12 00:00:00|0701001|李娜|红楼梦|I242/7";
    // Newest first; two call numbers give two lines; the identical records are one line;
    // a book still out shows an empty return date.
    QTest::newRow("loans") << LoanEvent::Loan << QDate(2024, 1, 1) << QDate(2024, 1, 31)
                           << QStringList{c, a, b};
    QTest::newRow("one day, 00:00:00 to 23:59:59")
        << LoanEvent::Loan << QDate(2024, 1, 12) << QDate(2024, 1, 12) << QStringList{c};
    // Returns: the book still out never appears; lent before the range counts.
    QTest::newRow("returns") << LoanEvent::Return << QDate(2024, 1, 1) << QDate(2024, 1, 31)
                             << QStringList{a, b, d};
    QTest::newRow("start after end")
        << LoanEvent::Loan << QDate(2024, 1, 31) << QDate(2024, 1, 1) << QStringList{"|||||"};
}

void TestLoanReports::history() {
    QFETCH(LoanEvent, event);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QStringList, rows);
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    db.exec("insert into C_Patron (Id, CardNo, PName, Org, Addr) values "
            "(1, '2015000001', '王伟', '1', '计科1501班'), (2, '0701001', '李娜', '2', '英语0701');"
            "insert into B_Brief values (10, '数据结构', '7-111'), (20, '红楼梦', '7-020');"
            "insert into B_CallNo values (10, 'TP311/2', 'ZG'), (10, 'TP312/1', 'ZG'), "
            "(20, 'I242/7', 'ZG');" +
            loan(1, 10, "ZG", "2024-01-10 08:00:00", "2024-01-20 09:00:00", "1", 1, 1) +
            loan(1, 10, "ZG", "2024-01-10 08:00:00", "2024-01-20 09:00:00", "1", 1, 1) +
            loan(2, 20, "ZG", "2024-01-12 23:59:59", "", "2", 1, -1) +
            loan(2, 20, "ZG", "2023-12-30 10:00:00", "2024-01-12 00:00:00", "2", 1, 1));
    ReportRun run(LoanHistoryShape());
    run.prepare();
    const QList<int> widths = GridWidths(run.grid());
    run.run(LoanHistoryJob(event, start, end));
    // Newest first; lines with the same time come in the database's order.
    const QStringList got = GridRows(run.grid());
    QCOMPARE(asSet(got), asSet(rows));
    QCOMPARE(got.size(), rows.size());
    const int dateColumn = event == LoanEvent::Loan ? 0 : 1;
    QCOMPARE(column(got, dateColumn), column(rows, dateColumn));
    const bool empty = rows == QStringList{"|||||"};
    QCOMPARE(run.totalText(0), QString::number(empty ? 0 : rows.size()));
    QCOMPARE(GridWidths(run.grid()), widths); // no auto-size
    QCOMPARE(run.grid().rowTexts(0),
             QStringList({"借书日期", "还书日期", "图书证号", "姓名", "题名", "索取号"}));
}

void TestLoanReports::distribution() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    // Readers holding 1, 1, 2 and 4 books (two of them the same title); a returned loan and
    // the loan of a reader without a known organisation are not counted.
    db.exec("insert into C_PatronOrg values ('1', '计算机', '计算机学院', 1), "
            "('2', '外语', '外语学院', 2);"
            "insert into C_Patron (Id, CardNo, PName, Org, Addr) values "
            "(1, 'A1', '甲', '1', 'c1'), (2, 'A2', '乙', '1', 'c1'), (3, 'A3', '丙', '2', 'c2'), "
            "(4, 'A4', '丁', '2', 'c2'), (5, 'A5', '戊', '099', 'c3');" +
            loan(1, 1, "ZG", "2024-01-03 10:00:00", "", "1", 1, -1) +
            loan(2, 2, "ZG", "2024-01-03 10:00:00", "", "1", 1, -1) +
            loan(2, 3, "ZG", "2024-01-03 10:00:00", "2024-01-04 10:00:00", "1", 1, 1) +
            loan(3, 4, "ZG", "2024-01-03 10:00:00", "", "2", 1, -1) +
            loan(3, 5, "ZG", "2024-01-03 10:00:00", "", "2", 1, -1) +
            loan(4, 6, "ZG", "2024-01-03 10:00:00", "", "2", 1, -1) +
            loan(4, 6, "ZG", "2024-01-04 10:00:00", "", "2", 1, -1) +
            loan(4, 7, "ZG", "2024-01-05 10:00:00", "", "2", 1, -1) +
            loan(4, 8, "ZG", "2024-01-06 10:00:00", "", "2", 1, -1) +
            loan(5, 9, "ZG", "2024-01-06 10:00:00", "", "099", 1, -1));
    ReportRun run(LoanDistributeShape());
    run.prepare();
    run.run(LoanDistributeJob(QString()));
    const QStringList rows = GridRows(run.grid());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QStringLiteral("A4|丁|c2|4"));
    QCOMPARE(rows[1], QStringLiteral("A3|丙|c2|2"));
    QCOMPARE(asSet(rows.mid(2)), QSet<QString>({"A1|甲|c1|1", "A2|乙|c1|1"}));
    QCOMPARE(run.totalText(0), QStringLiteral("4"));
    QCOMPARE(run.totalText(1), QStringLiteral("8"));
    QCOMPARE(
        run.summaryLines(),
        QStringList({"借阅了 1 册图书的有： 2 个读者！ ", "借阅了 2 册图书的有： 1 个读者！ ",
                     "借阅了 3 册图书的有： 0 个读者！ ", "借阅了 4 册图书的有： 1 个读者！ "}));
    QCOMPARE(run.grid().rowTexts(0), QStringList({"图书证号", "姓名", "班级", "当前借阅量"}));

    // Type 1 only: readers A1 and A2; the second run's lines replace the first's.
    run.run(LoanDistributeJob(RankFilterLine("1")));
    QCOMPARE(run.totalText(0), QStringLiteral("2"));
    QCOMPARE(run.totalText(1), QStringLiteral("2"));
    QCOMPARE(run.summaryLines(), QStringList{"借阅了 1 册图书的有： 2 个读者！ "});
}

void TestLoanReports::distributionEmptyForAType() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    db.exec("insert into C_PatronOrg values ('1', '计算机', '计算机学院', 1);"
            "insert into C_Patron (Id, CardNo, PName, Org, Addr) values "
            "(1, 'A1', '甲', '1', 'c1');" +
            loan(1, 1, "ZG", "2024-01-03 10:00:00", "", "1", 1, -1));
    ReportRun run(LoanDistributeShape());
    run.prepare();
    run.run(LoanDistributeJob(QString()));
    QCOMPARE(run.summaryLines().size(), 1);
    run.run(LoanDistributeJob(RankFilterLine("2")));
    QCOMPARE(GridRows(run.grid()), QStringList{"|||"});
    QCOMPARE(run.totalText(0), QStringLiteral("0"));
    QCOMPARE(run.totalText(1), QStringLiteral("0"));
    QVERIFY(run.summaryLines().isEmpty());
    // Auto-sized also for the empty result: the headers set the widths.
    QCOMPARE(run.grid().colWidth(3), 5 * 20 + 3);
}

void TestLoanReports::demoTotalsMatchTheLoans_data() {
    QTest::addColumn<DateGroup>("group");
    QTest::newRow("month") << DateGroup::Month;
    QTest::newRow("weekday") << DateGroup::Weekday;
    QTest::newRow("hour") << DateGroup::Hour;
}

void TestLoanReports::demoTotalsMatchTheLoans() {
    // On the demo database with the windows' defaults (the last month): every grouping's
    // total is the number of loans of the range; ranks are 1..n; counts descend; the other
    // reports add up the same way.
    QFETCH(DateGroup, group);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const QDate start = DefaultRangeStart(), end = DefaultRangeEnd();
    const QString range =
        QStringLiteral(" between '%1' and '%2'").arg(StartOfDayText(start), EndOfDayText(end));
    const QString loans = scalar("select count(*) from C_Loan where DateLoan" + range);
    const QString returns = scalar("select count(*) from C_Loan where DateRetu" + range);
    QVERIFY(loans.toInt() > 100);

    for (LoanEvent event : {LoanEvent::Loan, LoanEvent::Return}) {
        const Ran r = runJob(LoanDateShape(), LoanDateJob(event, group, start, end));
        QCOMPARE(r.totals.first(), event == LoanEvent::Loan ? loans : returns);
        QCOMPARE(QString::number(sumOf(column(r.rows, 2))), r.totals.first());
        QCOMPARE(column(r.rows, 0), ranks(r.rows.size()));
        const QStringList counts = column(r.rows, 2);
        for (int i = 1; i < counts.size(); ++i)
            QVERIFY(counts[i - 1].toInt() >= counts[i].toInt());
        const int limit = group == DateGroup::Month ? 12 : group == DateGroup::Weekday ? 7 : 24;
        QVERIFY(r.rows.size() <= limit);
    }

    // Stations: the loans at a known station; ranks and the sum as above.
    const Ran stations = runJob(LoanStationShape(), LoanStationJob(LoanEvent::Loan, start, end));
    QCOMPARE(stations.totals.first(),
             scalar("select count(*) from C_Loan a, P_Station b where a.LoanWs = b.WsNo and "
                    "DateLoan" +
                    range));
    QCOMPARE(column(stations.rows, 0), ranks(stations.rows.size()));
    QCOMPARE(column(stations.rows, 1).count(QStringLiteral("自助借还机")), 1);

    const Ran departments = runJob(
        LoanDepartmentShape(), LoanDepartmentJob(LoanEvent::NotReturned, start, end, QString()));
    QCOMPARE(departments.totals.first(),
             scalar("select count(*) from C_Loan l, C_PatronOrg po where l.Org = po.Org and "
                    "DateRetu is null"));
    QCOMPARE(QString::number(sumOf(column(departments.rows, 2))), departments.totals.first());

    const Ran classes = runJob(LoanBookClassShape(), LoanBookClassJob(start, end));
    QCOMPARE(QString::number(sumOf(column(classes.rows, 2))), classes.totals.first());

    const Ran history = runJob(LoanHistoryShape(), LoanHistoryJob(LoanEvent::Loan, start, end));
    QCOMPARE(history.totals.first(), QString::number(history.rows.size()));
    const QStringList lent = column(history.rows, 0);
    for (int i = 1; i < lent.size(); ++i)
        QVERIFY(lent[i - 1] >= lent[i]);
}

void TestLoanReports::demoDistribution() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const Ran r = runJob(LoanDistributeShape(), LoanDistributeJob(QString()));
    QVERIFY(r.rows.size() > 10);
    QCOMPARE(r.totals.first(), QString::number(r.rows.size()));
    QCOMPARE(r.totals.last(), QString::number(sumOf(column(r.rows, 3))));
    // One line per number of books up to the most held; the readers add up.
    const int most = column(r.rows, 3).first().toInt();
    QCOMPARE(r.summary.size(), most);
    int readers = 0;
    for (const QString& line : r.summary)
        readers += line.section(QStringLiteral("： "), 1).section(' ', 0, 0).toInt();
    QCOMPARE(QString::number(readers), r.totals.first());
}

QTEST_GUILESS_MAIN(TestLoanReports)
#include "tst_loan_reports.moc"
