// tambrix-stats demo-db, check and sql, run as the built program.

#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "db/ADOHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// exitCode stays -1 when the program could not be started or did not exit normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program inherits this test process's environment, which is how the XDG variables set in a
// test reach it. Input is written only when non-empty, but the write channel is always closed so a
// program reading standard input sees its end instead of waiting; it has 10 s to start and 120 s
// to finish.
Run tambrix(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    p.setProgram(QStringLiteral(TAMBRIX_BIN));
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(10000))
        return {};
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A file that cannot be opened gives an empty array instead of a hash.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

} // namespace

class TestDbCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void demoDbWrites();
    void demoDbKeepsAnExistingFile();
    void demoDbIntoTheUsersDataFolder();
    void demoDbCommandLineErrors_data();
    void demoDbCommandLineErrors();

    void checkCountsTheTables();
    void checkFailsWithTheMessage_data();
    void checkFailsWithTheMessage();
    void relativeDataSourceBesideTheProgram();

    void sqlPrintsTabSeparated();
    void sqlFromFileAndStandardInput();
    void sqlErrors_data();
    void sqlErrors();

    void helpOnEveryCommand_data();
    void helpOnEveryCommand();

private:
    // One fixture serves the whole class: initTestCase sets it up, and its temporary folder also
    // holds the files the tests write, so all of them are removed with it.
    DemoFixture m_demo;
    QString config() const { return m_demo.configPath; }
};

// Stops the whole class early when the built program is missing or the demo database cannot be
// made.
void TestDbCommands::initTestCase() {
    QVERIFY(QFileInfo::exists(QStringLiteral(TAMBRIX_BIN)));
    QVERIFY(m_demo.setUp());
}

// Seed 7 and the date equal DemoFixture::kSeed and today(), and small is the fixture's default
// scale, so all three files must be byte-identical; the second run also proves that "--opt=value"
// and an upper-case scale are read like the separate form.
void TestDbCommands::demoDbWrites() {
    const QString a = m_demo.dir.filePath(QStringLiteral("a.sqlite"));
    const QString b = m_demo.dir.filePath(QStringLiteral("b.sqlite"));
    const QStringList opts{"--scale", "small", "--seed", "7", "--today", "2026-06-15"};
    Run r = tambrix(QStringList{"demo-db", a} + opts);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QLatin1String("600 readers")), qPrintable(r.out));
    QVERIFY(r.out.contains(QLatin1String("8000 loans")));
    r = tambrix(QStringList{"demo-db", b, "--scale=SMALL", "--seed=7", "--today=2026-06-15"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(fileHash(a), fileHash(b));
    // the fixture's file is the same: one generator for the program and the tests
    QCOMPARE(fileHash(a), fileHash(m_demo.dbPath));
}

// Without --force the command exits 1, mentions --force and leaves the bytes untouched; with
// --force the file is rewritten as a demo database of 600 readers.
void TestDbCommands::demoDbKeepsAnExistingFile() {
    const QString path = m_demo.dir.filePath(QStringLiteral("existing.sqlite"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    Run r = tambrix({"demo-db", path, "--scale", "small"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("--force")), qPrintable(r.err));
    QCOMPARE(fileHash(path), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
    r = tambrix({"demo-db", path, "--scale", "small", "--force", "--today", "2026-06-15"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(DirectValue(path, QStringLiteral("select count(*) from C_Patron")),
             QStringLiteral("600"));
    // a folder is never replaced
    r = tambrix({"demo-db", m_demo.dir.path(), "--scale", "small", "--force"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(QFileInfo(m_demo.dir.path()).isDir());
}

// The child inherits these XDG variables, so the program's data and config folders resolve under
// the temporary home; the user's config.ini is written first with a DataSource and a UserID so the
// test can see which settings --use replaces.
void TestDbCommands::demoDbIntoTheUsersDataFolder() {
    // Without PATH: the user's data folder; --use points the user's config.ini at it, keeping
    // the other settings.
    const QString beside = QFileInfo(QStringLiteral(TAMBRIX_BIN)).dir().filePath("config.ini");
    if (QFileInfo::exists(beside))
        QSKIP("a config.ini beside the built program (./run.sh) comes before the user's file");
    QTemporaryDir home;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString userIni = home.filePath(QStringLiteral("config/tambrix-stats/config.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(userIni).path()));
    {
        QFile f(userIni);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[sybase]\nDataSource=server:5000\nUserID=librarian\n");
    }
    const Run r = tambrix({"demo-db", "--use", "--scale", "small"});
    const Run again = tambrix({"demo-db", "--use", "--scale", "small"});
    // The variables are restored before any check, because a failing QVERIFY returns from the test
    // and would otherwise leave them changed for later tests.
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    // qputenv with a null array leaves an empty value, so a variable that was unset before is
    // removed again.
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");

    const QString db = home.filePath(QStringLiteral("data/tambrix-stats/demo.sqlite"));
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(db).isFile());
    QVERIFY2(r.out.contains(userIni), qPrintable(r.out));
    ConnectionSettings s;
    ReadConnectionSettings(userIni, SybaseKind(), &s);
    QCOMPARE(s.dataSource, QStringLiteral("sqlite:") + db);
    QCOMPARE(s.userId, QStringLiteral("librarian"));
    // The first run made demo.sqlite, so the second run with the same arguments must refuse to
    // replace it.
    QCOMPARE(again.exitCode, 1); // an existing file is kept without --force
}

// Usage errors exit with 2 and name the problem on standard error.
void TestDbCommands::demoDbCommandLineErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("config without use")
        << QStringList{"demo-db", "x.sqlite", "--config", "x.ini"} << "--config goes with --use";
    QTest::newRow("two paths") << QStringList{"demo-db", "a", "b"} << "unexpected argument 'b'";
    QTest::newRow("scale") << QStringList{"demo-db", "x.sqlite", "--scale", "huge"}
                           << "--scale must be";
    QTest::newRow("seed") << QStringList{"demo-db", "x.sqlite", "--seed", "-1"} << "--seed must be";
    QTest::newRow("date") << QStringList{"demo-db", "x.sqlite", "--today", "2026-02-30"}
                          << "--today must be";
    QTest::newRow("unknown option")
        << QStringList{"demo-db", "x.sqlite", "--size", "1"} << "unknown option --size";
}

void TestDbCommands::demoDbCommandLineErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = tambrix(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A relative x.sqlite in the current directory would mean the command wrote a file despite the
    // bad command line.
    QVERIFY(!QFile::exists(QStringLiteral("x.sqlite")));
}

// The expected lines are "backend: sqlite" and then one "<table>: <n> rows" per table in this
// order, with counts taken straight from SQLite; empty parts are skipped so the final newline adds
// no line.
void TestDbCommands::checkCountsTheTables() {
    const Run r = tambrix({"check", "--config", config()});
    QCOMPARE(r.exitCode, 0);
    QStringList expected{QStringLiteral("backend: sqlite")};
    for (const char* t : {"C_PatronRank", "C_PatronOrg", "C_Patron", "B_Brief", "B_CallNo",
                          "B_Barcode", "P_Station", "C_Loan"})
        expected.append(
            QStringLiteral("%1: %2 rows")
                .arg(QLatin1String(t),
                     DirectValue(m_demo.dbPath,
                                 QStringLiteral("select count(*) from ") + QLatin1String(t))));
    QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// The backend column is what check prints first for each data source: the "sqlite:" prefix gives
// sqlite, the others here give odbc.
void TestDbCommands::checkFailsWithTheMessage_data() {
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "sqlite:/nonexistent/demo.sqlite"
                                  << "sqlite"
                                  << "/nonexistent/demo.sqlite 不存在";
    QTest::newRow("no server") << ""
                               << "odbc"
                               << "数据源为空";
    QTest::newRow("closed port") << "127.0.0.1:1"
                                 << "odbc"
                                 << "127.0.0.1:1";
}

// The fourth setting, Secret-123, must not show up in the error output; standard output holds only
// the backend line.
void TestDbCommands::checkFailsWithTheMessage() {
    QFETCH(QString, dataSource);
    QFETCH(QString, backend);
    QFETCH(QString, message);
    const QString ini = m_demo.dir.filePath(QStringLiteral("check.ini"));
    SaveSybaseSettings(ini,
                       {dataSource, QString(), QStringLiteral("sa"), QStringLiteral("Secret-123")});
    const Run r = tambrix({"check", "--config", ini});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QStringLiteral("backend: %1\n").arg(backend));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.err.contains(QLatin1String("Secret-123")));
}

// The process id in the name keeps concurrent runs from sharing a file beside the program; the
// copy is removed before the checks so a failed compare does not leave it behind.
void TestDbCommands::relativeDataSourceBesideTheProgram() {
    // "sqlite:NAME" is found beside the program, whatever the current directory
    const QString name =
        QStringLiteral("tst_db_commands_%1.sqlite").arg(QCoreApplication::applicationPid());
    const QString besideProgram =
        QFileInfo(QStringLiteral(TAMBRIX_BIN)).absolutePath() + QLatin1Char('/') + name;
    QVERIFY(QFile::copy(m_demo.dbPath, besideProgram));
    const QString ini = m_demo.dir.filePath(QStringLiteral("relative.ini"));
    SaveSybaseSettings(ini, {QStringLiteral("sqlite:") + name, QString(), QString(), QString()});
    const Run r =
        tambrix({"sql", "--config", ini, "--statement", "select count(*) as n from C_Patron"});
    QFile::remove(besideProgram);
    QCOMPARE(r.exitCode, 0);
    // The sql command prints the column name line and then one line per row, here "n" and 600.
    QCOMPARE(r.out, QStringLiteral("n\n600\n"));
}

// The expected text is built from the same query read through DirectRows, so values such as
// pBalance must print in the same form PlainDecimalText gives.
void TestDbCommands::sqlPrintsTabSeparated() {
    Run r = tambrix({"sql", "--config", config(), "--statement",
                     "select CardNo, PName, Addr, pBalance from C_Patron where Id in (1, 2) "
                     "order by Id"});
    QCOMPARE(r.exitCode, 0);
    const QList<QStringList> rows = DirectRows(
        m_demo.dbPath, QStringLiteral("select CardNo, PName, Addr, pBalance from C_Patron where "
                                      "Id in (1, 2) order by Id"));
    QString expected = QStringLiteral("CardNo\tPName\tAddr\tpBalance\n");
    for (const QStringList& row : rows)
        expected += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    QCOMPARE(r.out, expected);

    // NULL as nothing; tabs, line ends and backslashes inside values escaped
    r = tambrix({"sql", "--config", config(), "--statement",
                 "select null as a, 'x' || char(9) || 'y' as b, 'l1' || char(13, 10) || 'l2' as "
                 "c, 'a\\b' as d"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("a\tb\tc\td\n\tx\\ty\tl1\\r\\nl2\ta\\\\b\n"));

    // the report dialect: a row limit and the server's functions
    r = tambrix({"sql", "--config", config(), "--statement",
                 " set rowcount 3 \r\n select datepart(weekday, DateLoan) as w from C_Loan"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(QLatin1Char('\n')), 4);
}

void TestDbCommands::sqlFromFileAndStandardInput() {
    // A UTF-8 byte order mark, blanks and CR LF line ends around the statement must all be
    // accepted, from a file and from standard input ("-").
    const QByteArray statement = "\xEF\xBB\xBF select count(*) as n \r\n from C_Loan \r\n";
    const QString file = m_demo.dir.filePath(QStringLiteral("q.sql"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(statement);
    f.close();
    Run r = tambrix({"sql", "--config", config(), "--file", file});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("n\n8000\n"));
    r = tambrix({"sql", "--config", config(), "--file", "-"}, statement);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("n\n8000\n"));
}

// Exit code 2 marks command line errors and 1 errors found while running; /dev/zero never ends, so
// only the 1 MiB limit stops the read.
void TestDbCommands::sqlErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("neither") << QStringList{"sql"} << 2 << "either --statement or --file";
    QTest::newRow("both") << QStringList{"sql", "--statement", "select 1", "--file", "x"} << 2
                          << "either --statement or --file";
    QTest::newRow("stray argument") << QStringList{"sql", "select 1"} << 2 << "unexpected argument";
    QTest::newRow("missing file") << QStringList{"sql", "--file", "/nonexistent.sql"} << 1
                                  << "Cannot read /nonexistent.sql";
    QTest::newRow("endless device")
        << QStringList{"sql", "--file", "/dev/zero"} << 1 << "larger than 1 MiB";
    QTest::newRow("empty") << QStringList{"sql", "--statement", "  "} << 1
                           << "The statement is empty";
    QTest::newRow("unknown table") << QStringList{"sql", "--statement", "select * from C_Loans"}
                                   << 1 << "no such table: C_Loans";
    QTest::newRow("write") << QStringList{"sql", "--statement", "delete from C_Loan"} << 1
                           << "语句会修改图书馆数据库";
}

void TestDbCommands::sqlErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // --config is appended after the case's own arguments so each run uses the demo database.
    const Run r = tambrix(args + QStringList{"--config", config()});
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // After every case C_Loan still has 8000 rows, so the refused delete did not run.
    QCOMPARE(DirectValue(m_demo.dbPath, QStringLiteral("select count(*) from C_Loan")),
             QStringLiteral("8000"));
}

// Each command's --help must print a usage text containing the given part.
void TestDbCommands::helpOnEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("usage");
    QTest::newRow("check") << "check"
                           << "tambrix-stats check [--config FILE]";
    QTest::newRow("sql") << "sql"
                         << "(--statement TEXT | --file FILE)";
    QTest::newRow("demo-db") << "demo-db"
                             << "[--scale small|medium|large]";
}

void TestDbCommands::helpOnEveryCommand() {
    QFETCH(QString, command);
    QFETCH(QString, usage);
    const Run r = tambrix({command, "--help"});
    // Help is a success: exit code 0, with the usage on standard output.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(usage), qPrintable(r.out));
}

QTEST_GUILESS_MAIN(TestDbCommands)
#include "tst_db_commands.moc"
