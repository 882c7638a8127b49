// The statements of the loan reports, line by line, for their inputs.

#include "db/StringHelper.h"
#include "report/ReportRun.h"
#include "reports/LoanDate.h"

#include <QtTest>

namespace {
const QDate kStart(2024, 2, 29);
const QDate kEnd(2024, 3, 31);
} // namespace

class TestReportStatements : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void headers_data();
    void headers();
    void textEndsEveryLineWithCrLf();
};

void TestReportStatements::lines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");

    // ---- loans by date ----
    const QString range = "'2024-02-29 00:00:00' and '2024-03-31 23:59:59'";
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
    QTest::newRow("date return month")
        << LoanDateStatement(LoanEvent::Return, DateGroup::Month, kStart, kEnd)
        << QStringList{" select month(DateRetu) as xDatetime,count(Id) as Total", " from C_Loan ",
                       " where DateRetu between " + range, " group by  month(DateRetu)",
                       " order by Total desc"};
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
    QTest::newRow("date end before start is sent as it is")
        << LoanDateStatement(LoanEvent::Loan, DateGroup::Month, kEnd, kStart)
        << QStringList{" select month(DateLoan) as xDatetime,count(Id) as Total", " from C_Loan ",
                       " where DateLoan between '2024-03-31 00:00:00' and '2024-02-29 23:59:59'",
                       " group by  month(DateLoan)", " order by Total desc"};
}

void TestReportStatements::lines() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
}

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
    QTest::newRow("date opens without headers") << LoanDateShape().headers << QStringList{};
}

void TestReportStatements::headers() {
    QFETCH(QStringList, headers);
    QFETCH(QStringList, expected);
    QCOMPARE(headers, expected);
}

void TestReportStatements::textEndsEveryLineWithCrLf() {
    const ReportJob job = LoanDateJob(LoanEvent::Loan, DateGroup::Month, kStart, kEnd);
    const QString text = job.statement();
    QCOMPARE(text, JoinStatementLines(job.lines));
    QVERIFY(text.endsWith(QStringLiteral(" order by Total desc\r\n")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 5);
    QCOMPARE(JoinStatementLines({" a ", "", " b"}), QStringLiteral(" a \r\n\r\n b\r\n"));
}

QTEST_GUILESS_MAIN(TestReportStatements)
#include "tst_report_statements.moc"
