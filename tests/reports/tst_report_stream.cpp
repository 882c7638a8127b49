// The report command writes its rows as they come (CSV, workbooks of reports without a chart)
// or line by line from the result (the table): for every report and option on the demo
// database its output is that of the window's course, the grid with its rank numbers and
// totals (CSV and table byte for byte, the workbook's sheet part byte for byte). A reader of
// standard output that goes away ends the command with exit code 1 and the system's reason; a
// PDF past the page limit is refused with the limit and what to use instead.

#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "report/CliOutput.h"
#include "report/GridOutput.h"
#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"
#include "report/Workbook.h"
#include "reports/ReportCatalogue.h"
#include "workbook/ReadBudget.h"
#include "workbook/XlsxPackage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The options of a command line ("--event return --all") as a report reads them.
QHash<QString, QString> givenOptions(const QStringList& args) {
    QHash<QString, QString> given;
    for (int i = 0; i < args.size(); ++i) {
        const QString name = args[i].mid(2);
        const bool hasValue = i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"));
        given.insert(name, hasValue ? args[++i] : QString());
    }
    return given;
}

QByteArray sheetPart(const QString& path) {
    ReadBudget budget(path, qint64(1) << 30);
    XlsxPackage package(path, budget);
    return package.read(QStringLiteral("xl/worksheets/sheet1.xml"));
}

} // namespace

class TestReportStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsTheWindowsCourse_data();
    void sameAsTheWindowsCourse();
    void readerGoneExitsOne_data();
    void readerGoneExitsOne();
    void pdfPastThePageLimit();

private:
    DemoFixture m_demo;
};

void TestReportStream::initTestCase() {
    QVERIFY(m_demo.setUp());
    QVERIFY(QFile::exists(QStringLiteral(TAMBRIX_BIN)));
}

void TestReportStream::sameAsTheWindowsCourse_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format");
    const QList<QPair<QString, QStringList>> runs = {
        {"loan-department", {"--event", "loan"}},
        {"loan-department", {"--event", "out"}},
        {"loan-book-class", {}},
        {"loan-date", {"--event", "loan", "--group", "month", "--from", "2025-07-01"}},
        {"loan-date", {"--event", "return", "--group", "weekday"}},
        {"loan-date", {"--event", "loan", "--group", "hour"}},
        {"loan-station", {"--event", "return"}},
        // no rows: the headers and the grid's one empty row, the totals 0
        {"loan-station", {"--from", "2001-01-01", "--to", "2001-01-31"}},
        {"loan-history", {"--from", "2001-01-01", "--to", "2001-01-31"}},
        {"loan-distribute", {}},
        {"all-readers", {}},
        {"now-loan", {}},
        {"never-loan", {}},
        {"top-readers", {}},
        {"top-books", {}},
        {"balance", {"--card", "081200001"}},
        {"balance", {"--all"}},
        {"loan-history", {"--from", "2025-06-15", "--to", "2026-06-15"}},
        // two statements (or two periods) joined into one grid: held, then written
        {"loan-department", {"--event", "loan", "--compare", "year"}},
        {"loan-date", {"--group", "year-month", "--from", "2025-01-01"}},
        {"loan-trend", {"--from", "2025-07-01"}},
        {"collection", {"--per-copy"}},
        {"loan-history", {"--event", "return", "--from", "2026-01-01", "--to", "2026-06-15"}},
    };
    for (const char* format : {"csv", "table", "xlsx"})
        for (const auto& [report, options] : runs)
            QTest::addRow("%s %s, %s", qPrintable(report), qPrintable(options.join(' ')), format)
                << report << options << QString::fromLatin1(format);
}

void TestReportStream::sameAsTheWindowsCourse() {
    QFETCH(QString, report);
    QFETCH(QStringList, options);
    QFETCH(QString, format);
    const ReportEntry* entry = FindReport(report);
    QVERIFY(entry);

    // The window's course: every row in the grid, then the totals.
    const ReportOptions given(&entry->options, givenOptions(options));
    QCOMPARE(given.check(), QString());
    ReportRun run(entry->shape());
    run.prepare();
    RunReportEntry(run, *entry, given, given.compareWith());
    const ReportDocument document = DocumentOfRun(run, entry->title);
    const QString heading = ReportHeading(document) + QLatin1Char('\n');

    const QString path = m_demo.dir.filePath(QStringLiteral("out.") + format);
    QFile::remove(path);
    const ToolRun r = RunTool(
        QStringList{"report", report} + options +
            QStringList{"--config", m_demo.configPath, "--format", format, "--output", path},
        {}, DemoFixture::commandEnvironment());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    if (format == QLatin1String("csv")) {
        QCOMPARE(f.readAll(), GridToCsv(run.grid()));
        QCOMPARE(r.out, heading + ReportTotalsText(document));
    } else if (format == QLatin1String("table")) {
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 heading + GridToTable(run.grid()) + ReportTotalsText(document));
    } else {
        const QString expected = m_demo.dir.filePath(QStringLiteral("expected.xlsx"));
        WriteReportWorkbook({document}, expected);
        QCOMPARE(sheetPart(path), sheetPart(expected));
        QCOMPARE(r.out, heading + ReportTotalsText(document));
    }
}

void TestReportStream::readerGoneExitsOne_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("csv, written as the rows come") << "csv";
    QTest::newRow("table, written line by line") << "table";
}

void TestReportStream::readerGoneExitsOne() {
    // Three years of loans, far more than a pipe holds; the reader takes the first kilobyte and
    // goes away.
    QFETCH(QString, format);
    const QString err = m_demo.dir.filePath(QStringLiteral("err.txt"));
    QProcess p;
    p.setProgram(QStringLiteral("/bin/bash"));
    p.setArguments({"-c",
                    "\"$0\" \"$@\" 2>\"$ERR\" | head -c 1000 >/dev/null; echo ${PIPESTATUS[0]}",
                    QStringLiteral(TAMBRIX_BIN), "report", "loan-history", "--from", "2023-06-15",
                    "--to", "2026-06-15", "--config", m_demo.configPath, "--format", format});
    QProcessEnvironment env = DemoFixture::commandEnvironment();
    env.insert(QStringLiteral("ERR"), err);
    p.setProcessEnvironment(env);
    p.start();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("1"));
    QFile e(err);
    QVERIFY(e.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(e.readAll()),
             QStringLiteral("tambrix-stats: cannot write to standard output: ") +
                 qt_error_string(EPIPE) + QLatin1Char('\n'));
}

void TestReportStream::pdfPastThePageLimit() {
    // Six columns of every pair of loans: far more rows than the limit's pages hold even
    // unwrapped. The run ends as the first row past them comes, and keeps nothing.
    const int columns = 6;
    QVERIFY(PdfMaxRows(columns) >= kPdfMaxPages * 20);
    ReportJob job;
    job.lines = {QStringLiteral("select a.Id, a.CtrlNo, a.LibId, a.Org, b.Id, b.CtrlNo"),
                 QStringLiteral("from C_Loan a, C_Loan b")};
    ReportShape shape;
    shape.columns = columns;
    ReportRun run(shape);
    run.prepare();
    int seen = 0;
    run.setRowCheck([&seen](int count, int fields) {
        seen = count;
        if (count > PdfMaxRows(fields))
            throw EWorkbookError(PdfTooLongMessage(fields));
    });
    try {
        run.run(job);
        QFAIL("a result past the page limit was taken");
    } catch (const EWorkbookError& e) {
        QVERIFY2(e.message().contains(QString::number(kPdfMaxPages)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("--format csv")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("--format xlsx")), qPrintable(e.message()));
    }
    QCOMPARE(seen, PdfMaxRows(columns) + 1);
    QCOMPARE(run.grid().rowCount(), 5); // as prepared: nothing shown
}

QTEST_GUILESS_MAIN(TestReportStream)
#include "tst_report_stream.moc"
