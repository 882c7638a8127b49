// `tambrix-stats report`: the list of reports, the options of the loan reports, the statement
// printed with --sql, and the command-line errors; run through the built program.

#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "report/GridOutput.h"
#include "report/ReportRun.h"
#include "reports/LoanDistribute.h"
#include "reports/LoanStation.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Copies the caller's environment and pins TAMBRIX_TODAY to 2024-03-31, so that a report run
// without --from/--to prints the same range on every day; the loan-date default case in sql_data
// expects 2024-02-29 00:00:00 to 2024-03-31 23:59:59 under it.
QProcessEnvironment fixedToday() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAMBRIX_TODAY"), QStringLiteral("2024-03-31"));
    return env;
}
} // namespace

// Each test starts the built program through RunTool and reads its exit code and output: 0 when
// the work is done, 2 for a command-line error with nothing on standard output, 1 when the work
// itself fails.
class TestReportCommand : public QObject {
    Q_OBJECT
private slots:
    void listsTheReports();
    void reportHelp_data();
    void reportHelp();
    void sql_data();
    void sql();
    void usageErrors_data();
    void usageErrors();
    void sqlToFile();
    void failedRunExitsOne();
    void outputsOnTheDemoDatabase();
    void distributionTable();
};

void TestReportCommand::listsTheReports() {
    // Both spellings of help must print the same list, so the loop checks every report name under
    // each.
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("help")}) {
        const ToolRun r = RunTool({"report", help});
        QCOMPARE(r.exitCode, 0);
        for (const char* name : {"loan-date", "loan-station", "loan-department", "loan-book-class",
                                 "loan-history", "loan-distribute"})
            QVERIFY2(r.out.contains(QLatin1String(name)), name);
        // The list carries each report's title beside its name; the loan-date title stands for
        // them all.
        QVERIFY(r.out.contains(QStringLiteral("按借还日期分类")));
    }
}

void TestReportCommand::reportHelp_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    // Each entry is a substring the help text must contain, so the accepted values can be checked
    // per report: loan-date offers loan|return, loan-department also offers out.
    QTest::newRow("date") << "loan-date"
                          << QStringList{"--event loan|return",
                                         "--group month|weekday|hour",
                                         "--from DATE",
                                         "--to DATE",
                                         "--format",
                                         "--sql"};
    QTest::newRow("department") << "loan-department"
                                << QStringList{"--event loan|return|out", "--rank CODE"};
    QTest::newRow("distribution") << "loan-distribute" << QStringList{"--rank CODE", "--output"};
}

void TestReportCommand::reportHelp() {
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    const ToolRun r = RunTool({"report", name, "--help"});
    QCOMPARE(r.exitCode, 0);
    for (const QString& o : options)
        QVERIFY2(r.out.contains(o), qPrintable(o + "\n" + r.out));
}

void TestReportCommand::sql_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("statement");
    // The statements are compared byte for byte, with their \r\n line ends, doubled spaces and
    // trailing spaces, so any change to the whitespace the statement builder writes breaks these
    // rows.
    QTest::newRow("date defaults: loans by month, last month")
        << QStringList{"loan-date"}
        << " select month(DateLoan) as xDatetime,count(Id) as Total\r\n from C_Loan \r\n"
           " where DateLoan between '2024-02-29 00:00:00' and '2024-03-31 23:59:59'\r\n"
           " group by  month(DateLoan)\r\n order by Total desc\r\n";
    QTest::newRow("date returns by weekday, given range")
        << QStringList{"loan-date", "--event",    "return", "--group=weekday",
                       "--from",    "2023-01-01", "--to",   "2023-12-31"}
        << "select datepart(weekday,DateRetu) as xDatetime,count(Id) as Total\r\n from C_Loan \r\n"
           " where DateRetu between '2023-01-01 00:00:00' and '2023-12-31 23:59:59'\r\n"
           " group by  datepart(weekday,DateRetu)\r\n order by Total desc\r\n";
    // A code of digits goes into the statement bare (Rank = 3), while the next row's letter code
    // is quoted.
    QTest::newRow("department still out, type 3")
        << QStringList{"loan-department", "--event", "out", "--rank", "3"}
        << " select FullName,count(l.Id) as Total\r\n from C_Loan as l, C_PatronOrg as po\r\n"
           " where  l.Org=po.Org  and DateRetu is Null \r\n and Rank = 3\r\n"
           " group by FullName\r\n order by Total  desc\r\n";
    QTest::newRow("distribution, letter code quoted")
        << QStringList{"loan-distribute", "--rank", "T2"}
        << " select CardNo,max(PName) as PName, max(Addr) as Addr,count(*) as Total \r\n"
           " from C_Loan as a,C_Patron as b,C_PatronOrg as c\r\n"
           " where  b.Org=c.Org and DateRetu is null and a.ID=b.ID \r\n and Rank = 'T2'\r\n"
           " group by CardNo\r\n order by Total desc\r\n";
    // With --from and --to on the same day, the range still covers the whole day, from 00:00:00 to
    // 23:59:59.
    QTest::newRow("history by return day")
        << QStringList{"loan-history", "--event", "return",    "--from",
                       "2024-03-01",   "--to",    "2024-03-01"}
        << " select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo \r\n"
           " from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d \r\n"
           " where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo \r\n"
           " and  (DateRetu between '2024-03-01 00:00:00'\r\n"
           " and '2024-03-01 23:59:59')\r\n order by DateRetu desc\r\n";
}

void TestReportCommand::sql() {
    QFETCH(QStringList, args);
    QFETCH(QString, statement);
    const ToolRun r =
        RunTool(QStringList{"report"} + args + QStringList{"--sql"}, {}, fixedToday());
    // Printing the statement must not touch the database or warn, so standard error stays empty.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, statement);
}

void TestReportCommand::usageErrors_data() {
    // The message column is a substring of standard error, not the full text.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no report") << QStringList{} << "NAME missing";
    QTest::newRow("unknown report") << QStringList{"loan-everything"} << "unknown report";
    QTest::newRow("unknown option")
        << QStringList{"loan-book-class", "--rank", "1"} << "unknown option --rank";
    QTest::newRow("event not offered")
        << QStringList{"loan-date", "--event", "out"} << "--event must be one of loan, return";
    QTest::newRow("bad group") << QStringList{"loan-date", "--group", "year"} << "--group";
    // 2024-02-30 has the right shape but is no real day, and it gets the same message as a date
    // written with slashes.
    QTest::newRow("bad date") << QStringList{"loan-station", "--from", "2024-02-30"}
                              << "yyyy-MM-dd";
    QTest::newRow("date in another form")
        << QStringList{"loan-history", "--to", "2024/03/01"} << "yyyy-MM-dd";
    // A rank holding spaces, quotes or nothing is refused before any statement is built, so only
    // letters and digits ever reach the quoted or bare Rank condition shown in sql_data.
    QTest::newRow("rank that is a condition")
        << QStringList{"loan-department", "--rank", "1 or 1=1"} << "letters and digits";
    QTest::newRow("rank with a quote")
        << QStringList{"loan-distribute", "--rank", "1'--"} << "letters and digits";
    QTest::newRow("empty rank") << QStringList{"loan-distribute", "--rank="}
                                << "letters and digits";
    QTest::newRow("bad format") << QStringList{"loan-date", "--format", "pdf"} << "--format";
    // xlsx is refused without --output, while the default table format prints to standard output.
    QTest::newRow("xlsx without output")
        << QStringList{"loan-date", "--format", "xlsx"} << "--output";
    QTest::newRow("stray argument") << QStringList{"loan-date", "month"} << "unexpected";
}

void TestReportCommand::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ToolRun r = RunTool(QStringList{"report"} + args);
    // Exit code 2 and an empty standard output mark a command-line error, as opposed to a failed
    // run.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestReportCommand::sqlToFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statement.sql"));
    // With --output, the statement goes to the file and standard output stays empty.
    const ToolRun r = RunTool({"report", "loan-book-class", "--sql", "--output", path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith(" select distinct substring(CallNo, 1, 1) as xCategory,\r\n"));
}

void TestReportCommand::failedRunExitsOne() {
    // A config.ini that names no database: the work fails with a message, exit code 1.
    QTemporaryDir dir;
    const ToolRun r =
        RunTool({"report", "loan-date", "--config", dir.filePath(QStringLiteral("config.ini"))});
    // 1, not 2: the arguments are valid, and the failure comes only when the work starts.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(r.out, QString());
}

void TestReportCommand::outputsOnTheDemoDatabase() {
    // The command prints what the window shows: the same run of the same core.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    // The same report is run in-process with the settings the command gets: return event, default
    // range, no --from/--to. Its grid and totals give the expected text.
    ReportRun run(LoanStationShape());
    run.prepare();
    run.run(LoanStationJob(LoanEvent::Return, DefaultRangeStart(), DefaultRangeEnd()));
    const QStringList base{"report", "loan-station", "--event",
                           "return", "--config",     demo.configPath};

    const ToolRun table = RunTool(base, {}, DemoFixture::commandEnvironment());
    QCOMPARE(table.exitCode, 0);
    // The title and period of the rows, then the grid and the totals.
    const QString heading = QStringLiteral("按借还站点分类 还书\n统计期间: ") +
                            DefaultRangeStart().toString(Qt::ISODate) + QStringLiteral(" 至 ") +
                            DefaultRangeEnd().toString(Qt::ISODate) + QStringLiteral("\n\n");
    // The printed table must be exactly the heading, the grid as GridToTable renders it, and the
    // total line.
    QCOMPARE(table.out, heading + GridToTable(run.grid()) + "总计: " + run.totalText(0) + "\n");
    // A zero total would let an empty grid pass the comparison above, so the demo data must give
    // some returns.
    QVERIFY(run.totalText(0).toInt() > 0);

    const QString csvPath = demo.dir.filePath(QStringLiteral("stations.csv"));
    const ToolRun csv = RunTool(base + QStringList{"--format", "csv", "--output", csvPath}, {},
                                DemoFixture::commandEnvironment());
    QCOMPARE(csv.exitCode, 0);
    // Writing CSV to a file still prints the heading on standard output.
    QVERIFY(csv.out.startsWith(heading)); // beside a CSV file, on standard output
    QFile f(csvPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds exactly what GridToCsv makes of the in-process grid, without the heading.
    QCOMPARE(f.readAll(), GridToCsv(run.grid()));

    const QString xlsxPath = demo.dir.filePath(QStringLiteral("stations.xlsx"));
    const ToolRun xlsx = RunTool(base + QStringList{"--format", "xlsx", "--output", xlsxPath}, {},
                                 DemoFixture::commandEnvironment());
    QCOMPARE(xlsx.exitCode, 0);
    QFile x(xlsxPath);
    QVERIFY(x.open(QIODevice::ReadOnly));
    // An xlsx workbook is a ZIP archive, so its first two bytes are "PK".
    QCOMPARE(x.read(2), QByteArray("PK"));

    // An output file that cannot be written: the work failed.
    const ToolRun bad = RunTool(
        base + QStringList{"--output", demo.dir.filePath(QStringLiteral("no/such/dir/x.txt"))}, {},
        DemoFixture::commandEnvironment());
    // An output path in a directory that does not exist fails the work (exit 1), not the command
    // line.
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(!bad.err.isEmpty());
}

void TestReportCommand::distributionTable() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    ReportRun run(LoanDistributeShape());
    run.prepare();
    // An empty rank matches the command below, which is given no --rank.
    run.run(LoanDistributeJob(QString()));
    const ToolRun r = RunTool({"report", "loan-distribute", "--config", demo.configPath}, {},
                              DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    // The output ends with the two totals, readers then books, followed by the summary lines
    // joined one per line.
    const QString tail = "有借阅读者总数: " + run.totalText(0) +
                         "\n被借阅图书总数: " + run.totalText(1) + "\n" +
                         run.summaryLines().join('\n') + "\n";
    QVERIFY2(r.out.endsWith(tail), qPrintable(r.out.right(400)));
    // Books out now: of the moment of the run, not of a period.
    QVERIFY(r.out.startsWith(QStringLiteral("借阅数量分布(未还图书)\n截至 2026-06-15 12:00\n\n") +
                             GridToTable(run.grid())));
    // The summary must hold a line for readers with exactly one book out.
    QVERIFY(r.out.contains(QStringLiteral("借阅了 1 册图书的有： ")));
}

// The tests need no GUI, so they run without a window system.
QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_report_command.moc"
