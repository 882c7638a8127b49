// The commands under failing output and hostile input, run as a program: a write that fails
// (standard output included) is an error with the system's reason and exit code 1; a pipe or
// device named by --output is written into, not replaced; a failed export leaves no file; a
// settings file that cannot be read is named with the reason; a statement nested too deep and
// a key holding a NUL character get clear answers.

#include "KeyWorkbook.h"
#include "common/DemoFixture.h"
#include "common/RunTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

namespace {

// Runs the built program at TAMBRIX_BIN as a separate process against the small catalogue below
// and checks how each command fails. runWith starts the program with standard output appended to a
// chosen file, or under /bin/sh with a file-size limit, and collects the exit code and both output
// streams. failures_data lists command lines with placeholders; failures replaces them with the
// fixture config, a folder, an output path, a nested statement file or a key workbook before each
// run. Every such run must exit with 1, show the expected reason on standard error and leave no
// file behind.
const char kCatalogue[] =
    "insert into B_Brief (CtrlNo, F200, F01x) values "
    " ('1', '计算机网络', '978-7-111-11111-1'), ('2', '数据结构', '9787302000000');";

// Runs the program with its standard output sent to a file (a device such as /dev/full), or
// through /bin/sh with a file-size limit in 512-byte blocks.
ToolRun runWith(const QStringList& args, const QString& stdoutFile, int sizeLimitBlocks = 0) {
    QProcess p;
    // Append opens the target without truncating it, so a device or an existing file is written
    // into rather than emptied.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile, QIODevice::Append);
    if (sizeLimitBlocks > 0) {
        // The shell sets the limit and ignores SIGXFSZ, so an oversized write fails with an error
        // instead of killing the process. It then execs the program. Arguments after the -c script
        // become $0, $1 and so on, so $0 is TAMBRIX_BIN and $@ is the test's arguments. Two
        // 512-byte blocks allow 1024 bytes.
        QStringList shArgs{
            "-c",
            QStringLiteral("ulimit -f %1; trap '' XFSZ; exec \"$0\" \"$@\"").arg(sizeLimitBlocks),
            QStringLiteral(TAMBRIX_BIN)};
        p.start(QStringLiteral("/bin/sh"), shArgs + args);
    } else {
        p.start(QStringLiteral(TAMBRIX_BIN), args);
    }
    ToolRun r;
    // If the program does not start, the default-constructed ToolRun is returned.
    if (!p.waitForStarted())
        return r;
    // Closing stdin gives the program end of input at once rather than leaving it waiting for
    // input; the wait is capped at 120000 ms, two minutes.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash or kill is reported as -1, so it can never pass for exit code 1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Used after each run to show /dev/full and /dev/zero are still character devices, not replaced by
// regular files; a missing path gives false.
bool isCharDevice(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

// m_dir holds the key workbooks made by workbook() for the whole case, while each failures row
// gets its own QTemporaryDir for outputs.
class TestCliFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failures_data();
    void failures();
    void outputIntoANamedPipe();
    void nulKeyDoesNotEndTheBatch();

private:
    QString workbook(const QString& name, const QStringList& column);

    DemoFixture m_db;
    QTemporaryDir m_dir;
};

// The last check fails early if no program exists at the path TAMBRIX_BIN gives.
void TestCliFailures::initTestCase() {
    QVERIFY(m_db.setUpEmpty());
    QVERIFY(m_db.exec(QString::fromUtf8(kCatalogue)));
    QVERIFY(QFile::exists(QStringLiteral(TAMBRIX_BIN)));
}

// Writes a single key column, title cell first, into the case-wide folder and returns the path
// used for --input.
QString TestCliFailures::workbook(const QString& name, const QStringList& column) {
    return WriteKeyWorkbook(m_dir.filePath(name), column);
}

// message is a piece of standard error that must appear. It is the system's reason for ENOSPC,
// which every write to /dev/full gets, or the output file's name when the size limit stops an xlsx
// export. It is 不是普通文件 when a settings path is not a regular file, and 嵌套 for a statement nested
// too deep.
void TestCliFailures::failures_data() {
    QTest::addColumn<QStringList>("args"); // CFG: config.ini, DIR: a folder, OUT: an output
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<QString>("message");
    const QString full = QStringLiteral("/dev/full");
    const QString noSpace = QStringLiteral("No space left on device");
    QTest::newRow("config show > /dev/full")
        << QStringList{"config", "show", "--config", "CFG"} << full << 0 << noSpace;
    QTest::newRow("sql > /dev/full")
        << QStringList{"sql", "--config", "CFG", "--statement", "select 1"} << full << 0 << noSpace;
    QTest::newRow("report > /dev/full")
        << QStringList{"report", "loan-book-class", "--config", "CFG"} << full << 0 << noSpace;
    QTest::newRow("report --sql > /dev/full")
        << QStringList{"report", "loan-book-class", "--sql"} << full << 0 << noSpace;
    QTest::newRow("batch > /dev/full")
        << QStringList{"batch", "isbn", "--config", "CFG", "--input", "WB"} << full << 0 << noSpace;
    QTest::newRow("report --output /dev/full")
        << QStringList{"report", "loan-book-class", "--config", "CFG", "--format",
                       "csv",    "--output",        "/dev/full"}
        << QString() << 0 << noSpace;
    QTest::newRow("batch --format csv --output /dev/full")
        << QStringList{"batch", "isbn",     "--config", "CFG",      "--input",
                       "WB",    "--format", "csv",      "--output", "/dev/full"}
        << QString() << 0 << noSpace;
    QTest::newRow("batch --format xlsx --output /dev/full")
        << QStringList{"batch", "isbn",     "--config", "CFG",      "--input",
                       "WB",    "--format", "xlsx",     "--output", "/dev/full"}
        << QString() << 0 << noSpace;
    QTest::newRow("workbook export to /dev/full")
        << QStringList{"report", "loan-book-class", "--config", "CFG", "--format",
                       "xlsx",   "--output",        "/dev/full"}
        << QString() << 0 << noSpace;
    // The 2-block limit is expected to stop the xlsx export partway, after which out.xlsx must not
    // exist.
    QTest::newRow("workbook export beyond the file-size limit")
        << QStringList{"report", "loan-book-class", "--config", "CFG", "--format",
                       "xlsx",   "--output",        "OUT"}
        << QString() << 2 << QStringLiteral("out.xlsx");
    QTest::newRow("config show --config /dev/zero")
        << QStringList{"config", "show", "--config", "/dev/zero"} << QString() << 0
        << QStringLiteral("/dev/zero：它不是普通文件");

    QTest::newRow("config show --config a folder")
        << QStringList{"config", "show", "--config", "DIR"} << QString() << 0
        << QStringLiteral("不是普通文件");
    QTest::newRow("check --config a folder") << QStringList{"check", "--config", "DIR"} << QString()
                                             << 0 << QStringLiteral("不是普通文件");
    QTest::newRow("sql --config a folder")
        << QStringList{"sql", "--config", "DIR", "--statement", "select 1"} << QString() << 0
        << QStringLiteral("不是普通文件");
    QTest::newRow("config set --config a folder")
        << QStringList{"config", "set", "--config", "DIR", "--user", "x"} << QString() << 0
        << QStringLiteral("不是普通文件");
    // failures writes this file with 10000 opening isnull( calls before 1 and 10000 matching ",
    // 0)" closings.
    QTest::newRow("sql --file with 10,000 nested calls")
        << QStringList{"sql", "--config", "CFG", "--file", "NESTED"} << QString() << 0
        << QStringLiteral("嵌套");
}

void TestCliFailures::failures() {
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(int, sizeLimit);
    QFETCH(QString, message);
    // A fresh folder per row means the final listing sees only what this run left. nested.sql is
    // written for every row, so it is the one file expected to remain.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    const QString nested = dir.filePath(QStringLiteral("nested.sql"));
    {
        QFile f(nested);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("select " + QByteArray("isnull(").repeated(10000) + "1" +
                QByteArray(", 0)").repeated(10000));
    }
    const QString input = workbook(QStringLiteral("keys.xlsx"), {"ISBN", "9787302000000"});
    // The placeholders are replaced in place through the reference, and an argument matching none
    // is passed as written.
    for (QString& a : args) {
        if (a == QLatin1String("CFG"))
            a = m_db.configPath;
        else if (a == QLatin1String("DIR"))
            a = dir.path();
        else if (a == QLatin1String("OUT"))
            a = out;
        else if (a == QLatin1String("NESTED"))
            a = nested;
        else if (a == QLatin1String("WB"))
            a = input;
    }
    const ToolRun r = runWith(args, stdoutFile, sizeLimit);
    QVERIFY2(r.exitCode == 1, qPrintable(QString::number(r.exitCode) + QLatin1Char(' ') + r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing is left behind: no partial export, no temporary file, and a device stays one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"nested.sql"});
    QVERIFY(isCharDevice(QStringLiteral("/dev/full")));
    QVERIFY(isCharDevice(QStringLiteral("/dev/zero")));
    // Output staging files matching tambrix-output.tmp-* are looked for in the system temporary
    // folder, not in dir.
    QVERIFY(QDir::temp().entryList({QStringLiteral("tambrix-output.tmp-*")}).isEmpty());
}

// Opening a FIFO blocks until both a reader and a writer have it open, so the reader thread starts
// before the program runs. It reads until the program closes its end, and join comes after RunTool
// so both ends can finish. report --sql needs no config and prints the statement, whose opening
// text is checked.
void TestCliFailures::outputIntoANamedPipe() {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly))
            received = f.readAll();
    });
    const ToolRun r = RunTool({"report", "loan-book-class", "--sql", "--output", fifo});
    reader.join();
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(received.startsWith(" select distinct substring(CallNo, 1, 1)"), received.constData());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode)); // written into, not replaced
}

// The third key carries a NUL after 97873. The batch must answer 否 for it and still look up
// 9787302000000 after it, producing four CSV lines: one line before the three result lines.
void TestCliFailures::nulKeyDoesNotEndTheBatch() {
    const QString input =
        workbook(QStringLiteral("nul.xlsx"), {"ISBN", "978-7-111-11111-1",
                                              QStringLiteral("97873") + QChar(0), "9787302000000"});
    const ToolRun r = RunTool(
        {"batch", "isbn", "--config", m_db.configPath, "--input", input, "--format", "csv"});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines[1].contains(QStringLiteral("是")), qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral("否")), qPrintable(lines[2]));
    QVERIFY2(lines[3].contains(QStringLiteral("是")), qPrintable(lines[3])); // the rest went on
}

QTEST_GUILESS_MAIN(TestCliFailures)
#include "tst_cli_failures.moc"
