// tambrix-stats batch books|isbn, run as a program: help, usage errors, the three output
// formats with the counters, failures, Ctrl-C between rows with the progress line on a
// terminal, and CSV rows that leave as they are looked up.

#include "KeyWorkbook.h"
#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "workbook/WorkbookReader.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// TAMBRIX_TEST_DATA is a string literal, so the path prefix is joined with "/" at compile time.
QString fixture(const QString& name) {
    return QStringLiteral(TAMBRIX_TEST_DATA "/") + name;
}

const char kCatalogue[] =
    "insert into B_Brief (CtrlNo, F200, F01x) values "
    " ('1', '计算机网络', '978-7-111-11111-1'), ('2', '数据结构', '9787302000000');"
    "insert into B_CallNo (CtrlNo, CallNo, CallNoLibId) values "
    " ('1', 'TP393/12', 'ZG'), ('2', 'TP311/8', 'ZG'), ('2', 'TP311/8a', 'FG');"
    "insert into B_Barcode (CtrlNo, Barcode) values ('1', 'A0001'), ('2', 'A0002');";

} // namespace

// Shares one demo database and one temporary directory across all tests; withConfig points each
// run at that database's config file.
class TestBatchCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void help_data();
    void help();
    void usageErrors_data();
    void usageErrors();
    void booksAsTable();
    void isbnAsCsvAndXlsx_data();
    void isbnAsCsvAndXlsx();
    void unreadableWorkbookFails();
    void chartSheetOpenedOnSaysWhichSheetWasRead();
    void failedRunPrintsWhatWasDone();
    void ctrlCStopsBetweenRows_data();
    void ctrlCStopsBetweenRows();
    void rowsLeaveWhileTheLookUpsGoOn();

private:
    QString workbook(const QString& name, const QStringList& column);
    // Takes the list by value, so appending --config leaves the caller's list untouched.
    QStringList withConfig(QStringList args) const {
        return args << QStringLiteral("--config") << m_db.configPath;
    }

    // Set up once in initTestCase and shared by every test, so no test may change the catalogue.
    DemoFixture m_db;
    QTemporaryDir m_dir;
};

// Checking that the binary exists here makes a missing build fail once, up front, rather than in
// every RunTool call.
void TestBatchCommand::initTestCase() {
    QVERIFY(m_db.setUpEmpty());
    QVERIFY(m_db.exec(QString::fromUtf8(kCatalogue)));
    QVERIFY(QFile::exists(QStringLiteral(TAMBRIX_BIN)));
}

QString TestBatchCommand::workbook(const QString& name, const QStringList& column) {
    return WriteKeyWorkbook(m_dir.filePath(name), column);
}

void TestBatchCommand::help_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("batch") << QStringList{"batch", "--help"} << "books|isbn";
    QTest::newRow("books") << QStringList{"batch", "books", "--help"} << "--with-title";
    QTest::newRow("isbn") << QStringList{"batch", "isbn", "--help"} << "--input FILE";
}

void TestBatchCommand::help() {
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const ToolRun r = RunTool(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(expected), qPrintable(r.out));
}

void TestBatchCommand::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no look-up") << QStringList{"batch"} << "books or isbn";
    QTest::newRow("unknown look-up") << QStringList{"batch", "authors"} << "unknown look-up";
    QTest::newRow("no input") << QStringList{"batch", "books"} << "--input FILE is required";
    QTest::newRow("bad format") << QStringList{"batch",  "isbn",     "--input",
                                               "x.xlsx", "--format", "pdf"}
                                << "--format must be";
    QTest::newRow("xlsx without output")
        << QStringList{"batch", "isbn", "--input", "x.xlsx", "--format", "xlsx"} << "--output";
    QTest::newRow("title is for books only")
        << QStringList{"batch", "isbn", "--input", "x.xlsx", "--with-title"} << "unknown option";
    QTest::newRow("stray argument")
        << QStringList{"batch", "books", "--input", "x.xlsx", "more"} << "unexpected argument";
}

void TestBatchCommand::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ToolRun r = RunTool(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestBatchCommand::booksAsTable() {
    const QString input =
        workbook(QStringLiteral("books.xlsx"), {"登录号", "A0001", "A0002", "A9"});
    const ToolRun r = RunTool(withConfig({"batch", "books", "--input", input, "--with-title"}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString()); // not a terminal: no progress line
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seven lines: the header, the three keys, then the three counters.
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines[0].startsWith(QStringLiteral("序号  登录号  图书分类号")));
    // simplified() collapses the column padding, so only the cell values and their order are
    // compared.
    QCOMPARE(lines[1].simplified(),
             QStringLiteral("1 A0001 TP393/12 978-7-111-11111-1 计算机网络"));
    QVERIFY2(lines[2].contains(QStringLiteral("TP311/8")) &&
                 lines[2].contains(QStringLiteral("TP311/8a")) && lines[2].contains("; "),
             qPrintable(lines[2]));
    QCOMPARE(lines[3].simplified(), QStringLiteral("3 A9"));
    QCOMPARE(lines.mid(4), (QStringList{"总导入: 3", "已查询: 3", "待查询: 0"}));
}

void TestBatchCommand::isbnAsCsvAndXlsx_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("csv on standard output") << "csv" << false;
    QTest::newRow("csv into a file") << "csv" << true;
    QTest::newRow("xlsx") << "xlsx" << true;
}

void TestBatchCommand::isbnAsCsvAndXlsx() {
    QFETCH(QString, format);
    QFETCH(bool, toFile);
    const QString out = m_dir.filePath(QStringLiteral("holdings.") + format);
    QStringList args{"batch", "isbn", "--input", fixture("isbn_list.xlsx"), "--format", format};
    if (toFile)
        args << "--output" << out;
    const ToolRun r = RunTool(withConfig(args));
    QCOMPARE(r.exitCode, 0);
    // The fixture holds four ISBNs. The expected rows show row 2's plain ISBN counted as held
    // though the catalogue stores it with hyphens, and the ten-digit one in row 3 as not held.
    const QString counters = QStringLiteral("总导入: 4\n已馆藏: 3\n未馆藏: 1\n");
    const QStringList expected{"序号,已馆藏,ISBN,题名,作者",
                               "1,是,978-7-111-11111-1,计算机网络,谢希仁",
                               "2,是,9787111111111,数据结构（C语言版）,严蔚敏",
                               "3,否,7302123456,,佚名", "4,是,9787302000000,C++ Primer 中文版,"};
    if (format == QLatin1String("xlsx")) {
        // For xlsx, standard output carries only the counters, and the grid is read back from the
        // written workbook.
        QCOMPARE(r.out, counters);
        const SheetCells sheet = ReadActiveSheet(out);
        QCOMPARE(sheet.name(), QStringLiteral("sg"));
        for (int row = 0; row < expected.size(); ++row) {
            const QStringList cells = expected[row].split(QLatin1Char(','));
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(sheet.cell(row + 1, c + 1), cells[c]);
        }
        return;
    }
    QString csv;
    if (toFile) {
        QCOMPARE(r.out, counters);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The three bytes are the UTF-8 byte-order mark; they are cut off before the text is
        // decoded.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 with a byte-order mark
        csv = QString::fromUtf8(bytes.mid(3));
    } else {
        csv = r.out;
        // When the CSV goes to standard output, the counters move to standard error so that the
        // rows can be used as they are.
        QCOMPARE(r.err, counters); // the CSV stays clean
    }
    // On standard output the mark arrives decoded as U+FEFF and is removed here before the lines
    // are compared.
    if (csv.startsWith(QChar(0xFEFF)))
        csv.remove(0, 1);
    // CSV lines may end in CR LF, so the optional CR is dropped before comparing.
    QCOMPARE(csv.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts), expected);
}

// A file that is not a zip archive ends the run with exit code 1, the file named in the error and
// nothing on standard output.
void TestBatchCommand::unreadableWorkbookFails() {
    const ToolRun r =
        RunTool(withConfig({"batch", "isbn", "--input", fixture("bad_not_a_zip.xlsx")}));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("bad_not_a_zip.xlsx")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

// The workbook opens on a chart, so the reader falls back to the first worksheet and says so as
// the first line of standard error.
void TestBatchCommand::chartSheetOpenedOnSaysWhichSheetWasRead() {
    const ToolRun r =
        RunTool(withConfig({"batch", "isbn", "--input", fixture("xls_corpus/gn8_chart_active.xls"),
                            "--format", "csv"}));
    QCOMPARE(r.exitCode, 0);
    // The note first; the counters follow on standard error since the rows go to standard output.
    QCOMPARE(r.err.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("工作簿打开时显示的“借阅图表”不是工作表（可能是图表），"
                            "已读取第一张工作表“借阅数据”。"));
    QVERIFY2(r.out.contains(QStringLiteral("6,否,6月,60")), qPrintable(r.out));
}

void TestBatchCommand::failedRunPrintsWhatWasDone() {
    // A fixture whose database file is deleted makes every look-up fail after the import.
    DemoFixture missing;
    QVERIFY(missing.setUpEmpty());
    QVERIFY(QFile::remove(missing.dbPath));
    const ToolRun r = RunTool(
        {"batch", "isbn", "--input", fixture("isbn_list.xlsx"), "--config", missing.configPath});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(r.out.contains(QStringLiteral("9787302000000")));
    // The grid is still printed, and the counters show 4 imported and none looked up either way.
    QVERIFY(r.out.endsWith(QStringLiteral("总导入: 4\n已馆藏: 0\n未馆藏: 0\n")));
}

// Ctrl-C never leaves a result that could pass for the whole list: during the look-ups the rows
// looked up so far are written and no others; during the import nothing is written at all.
void TestBatchCommand::ctrlCStopsBetweenRows_data() {
    QTest::addColumn<QString>("phase"); // the progress line after which Ctrl-C is pressed
    QTest::addColumn<int>("keys");      // many, so that the phase is still going then
    QTest::addColumn<bool>("toFile");   // --output FILE instead of standard output
    QTest::newRow("during the look-ups") << "looking up row" << 20000 << false;
    QTest::newRow("during the look-ups, into a file") << "looking up row" << 20000 << true;
    QTest::newRow("during the import") << "importing row" << 300000 << true;
}

void TestBatchCommand::ctrlCStopsBetweenRows() {
    QFETCH(QString, phase);
    QFETCH(int, keys);
    QFETCH(bool, toFile);
    QStringList column{"ISBN"};
    for (int i = 0; i < keys; ++i)
        column << QStringLiteral("97873%1").arg(i, 8, 10, QLatin1Char('0'));
    const QString input = workbook(QStringLiteral("many-%1.xlsx").arg(keys), column);
    const QString output = m_dir.filePath(QStringLiteral("stopped.txt"));
    QFile::remove(output);

    // Standard error on a terminal of its own: the progress line shows there.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    QProcess p;
    p.setStandardErrorFile(slave);
    QStringList args = withConfig({"batch", "isbn", "--input", input});
    if (toFile)
        args << QStringLiteral("--output") << output;
    p.start(QStringLiteral(TAMBRIX_BIN), args);
    QVERIFY(p.waitForStarted());

    QByteArray terminal;
    // The first poll waits up to waitMs, then waitMs becomes 0, so whatever is already buffered is
    // read without further waiting; it stops on no data, end of file or a read error.
    auto drain = [&](int waitMs) {
        pollfd pfd{master, POLLIN, 0};
        while (poll(&pfd, 1, waitMs) > 0 && (pfd.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            terminal.append(buf, n);
            waitMs = 0;
        }
    };
    // Wait for the phase's first progress line, then press Ctrl-C.
    for (int i = 0; i < 1200 && !terminal.contains(phase.toUtf8()); ++i) {
        drain(100);
        if (p.state() == QProcess::NotRunning)
            break;
    }
    QVERIFY2(terminal.contains(phase.toUtf8()), terminal.constData());
    // The progress line must show a rate and what is left, not just the phase name.
    QVERIFY(terminal.contains("rows/s"));
    QVERIFY(terminal.contains(" left"));
    ::kill(pid_t(p.processId()), SIGINT);
    // Reading the terminal while waiting keeps the child from blocking on a full pseudo-terminal
    // buffer as it writes its final lines.
    while (!p.waitForFinished(50))
        drain(0);
    drain(0);
    ::close(master);

    // NormalExit with code 1 means the tool caught SIGINT and stopped itself rather than being
    // killed by the signal.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (phase == QLatin1String("importing row")) {
        QVERIFY2(terminal.contains("stopped by Ctrl-C during the import: nothing was looked up, "
                                   "nothing written"),
                 terminal.constData());
        QCOMPARE(out, QString());
        QVERIFY(!QFile::exists(output));
        return;
    }
    // The stop message gives N, the last row looked up, out of all keys; N is then checked against
    // the counters and the grid.
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped by Ctrl-C after row (\\d+) of %1: only the "
                                          "rows looked up are written")
                               .arg(keys))
            .match(QString::fromUtf8(terminal));
    QVERIFY2(stopped.hasMatch(), terminal.constData());
    const int lookedUp = stopped.captured(1).toInt();
    QVERIFY(lookedUp > 0);
    QVERIFY(lookedUp < keys);
    if (toFile) {
        QFile f(output);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds the grid and standard output the counters, so joining them in this order
        // gives the same text as a run on standard output.
        out = QString::fromUtf8(f.readAll()) + out;
    }
    const QRegularExpressionMatch done =
        QRegularExpression(QStringLiteral("总导入: (\\d+)\n已馆藏: (\\d+)\n未馆藏: (\\d+)\n$"))
            .match(out);
    QVERIFY2(done.hasMatch(), qPrintable(out.right(200)));
    // The first counter still gives every key imported, while held plus not held must equal only
    // the rows looked up.
    QCOMPARE(done.captured(1).toInt(), keys); // the counters still say how many were imported
    QCOMPARE(done.captured(2).toInt() + done.captured(3).toInt(), lookedUp);
    // The grid ends with the last row looked up: every row written has its outcome.
    const QStringList lines = out.left(out.indexOf(QStringLiteral("总导入:")))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus one line for each row looked up, and nothing beyond the last of them.
    QCOMPARE(lines.size(), lookedUp + 1);
    // Table rows start with their number and a space, so the last line must belong to row N.
    QVERIFY2(lines.last().startsWith(QString::number(lookedUp) + QLatin1Char(' ')),
             qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(QStringLiteral("否")), qPrintable(lines.last()));
}

// CSV leaves as the look-ups go: the first rows can be read while the rest of a long list is
// still being looked up, and Ctrl-C then stops the run with the rows looked up so far.
void TestBatchCommand::rowsLeaveWhileTheLookUpsGoOn() {
    // The prefix 97874 keeps these keys, and the workbook's file name, apart from those made by
    // ctrlCStopsBetweenRows.
    const int keys = 40000;
    QStringList column{"ISBN"};
    for (int i = 0; i < keys; ++i)
        column << QStringLiteral("97874%1").arg(i, 8, 10, QLatin1Char('0'));
    const QString input = workbook(QStringLiteral("stream-%1.xlsx").arg(keys), column);
    QProcess p;
    p.start(QStringLiteral(TAMBRIX_BIN),
            withConfig({"batch", "isbn", "--input", input, "--format", "csv"}));
    QVERIFY(p.waitForStarted());
    QByteArray out;
    // Reads until the first data row shows, each wait lasting up to 60 s; CSV lines end in CR LF.
    while (!out.contains("\r\n1,") && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    // The mark, the header and row 1, whose key has index 0 and so is 9787400000000, not held.
    QVERIFY2(out.startsWith("\xEF\xBB\xBF序号,已馆藏,ISBN\r\n1,否,9787400000000\r\n"),
             out.left(200).constData());
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(60000));
    out += p.readAllStandardOutput();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped by Ctrl-C after row (\\d+) of %1").arg(keys))
            .match(err);
    QVERIFY2(stopped.hasMatch(), qPrintable(err));
    const int lookedUp = stopped.captured(1).toInt();
    // Fewer rows than keys means the first rows were read before the last look-up finished.
    QVERIFY2(lookedUp < keys, qPrintable(err)); // the first rows came before the last look-up
    const QList<QByteArray> lines = out.split('\n');
    // Split on LF: the header, N rows, then the empty piece after the final CR LF, so N + 2 pieces
    // and no counters on standard output.
    QCOMPARE(lines.size(), lookedUp + 2); // the headers, the rows, nothing after the last CR LF
    // Row N holds the key with index N - 1; for example N = 5 gives "5,否,9787400000004\r".
    QCOMPARE(lines[lookedUp], QByteArray::number(lookedUp) + ",否,97874" +
                                  QByteArray::number(lookedUp - 1).rightJustified(8, '0') + "\r");
}

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_batch_command.moc"
