// The server path on the wire: the built program and the backend against a TDS 5.0 server of
// our own (tds_server.py) through the real unixODBC and FreeTDS: login, types, character sets,
// the reports' statements, passwords, server errors and broken connections.

#include "TdsServer.h"
#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "core/Errors.h"
#include "db/DbBackend.h"
#include "db/OdbcBackend.h"
#include "reports/ReportCatalogue.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The statements that --sql prints: one, or several each ended by a line "go".
QStringList printedStatements(const QString& out) {
    // A run of one statement prints no "go" line, so the whole output is that statement, returned
    // as it stands with its CR LF ending.
    if (!out.contains(QStringLiteral("\r\ngo\r\n")))
        return {out};
    QStringList statements;
    QString current;
    // For "a\r\ngo\r\nb\r\ngo\r\n" the split gives "a", "go", "b", "go" and an empty last element.
    QStringList lines = out.split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line's CR LF
    for (const QString& line : lines) {
        if (line == QLatin1String("go")) {
            statements.append(current);
            current.clear();
        } else {
            // Each kept line gets its CR LF back, so every statement ends in CR LF like the
            // single-statement case; the example above yields "a\r\n" and "b\r\n".
            current += line + QStringLiteral("\r\n");
        }
    }
    // Only a "go" line appends the lines gathered so far, so lines after the last "go" are not
    // returned.
    return statements;
}

} // namespace

// Drives the server path end to end: each case builds a Scenario of scripted answers keyed by
// statement text, starts a TdsServer on it, then either queries through the backend
// (ExecuteStatement, FailureOf with ServerConnection) or runs the built program through RunTool
// with a config from ServerConfig, and finally checks the output, the error text and what the
// server logged (logins, statements, passwords). The demo fixture is set up once in initTestCase
// and gives the reference rows and outputs for the report cases.
class TestTdsServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void typesAsText_data();
    void typesAsText();
    void checkCountsTheEightTables();
    void chineseText_data();
    void chineseText();
    void undecodableTextIsAnError();
    void reportsAsOnTheDemo_data();
    void reportsAsOnTheDemo();
    void sessionIsSetBeforeTheStatement();

    void passwords_data();
    void passwords();
    void loginValuesTheServerCannotTakeAreRefusedWhenSaved_data();
    void loginValuesTheServerCannotTakeAreRefusedWhenSaved();
    void nonAsciiPasswordOfAnOlderFileSaysWhyItFails();
    void wrongPassword();
    void refusedStatementNamesItsNumber_data();
    void refusedStatementNamesItsNumber();
    void connectionClosedMidResult();
    void serverEntryOfFreetdsConf();

private:
    // Set up once before any case; reportsAsOnTheDemo reads its configPath and connectionString as
    // the reference for every report row.
    DemoFixture m_demo;
};

void TestTdsServer::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    // Must succeed here, since reportsAsOnTheDemo relies on the demo database without setting it
    // up again.
    QVERIFY(m_demo.setUp());
}

// Each row: the column type the server declares, the value it sends, and the text the backend's
// cell must read.
void TestTdsServer::typesAsText_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("int") << "int" << QVariant(-2147483647) << "-2147483647";
    QTest::newRow("smallint") << "smallint" << QVariant(-7) << "-7";
    QTest::newRow("tinyint") << "tinyint" << QVariant(255) << "255";
    QTest::newRow("bit") << "bit" << QVariant(true) << "1";
    QTest::newRow("char") << "char" << QVariant("ZG") << "ZG";
    QTest::newRow("varchar") << "varchar" << QVariant("计科1501班") << "计科1501班";
    QTest::newRow("nchar") << "nchar" << QVariant("王") << "王";
    QTest::newRow("nvarchar") << "nvarchar" << QVariant("图书馆") << "图书馆";
    // 3000 copies of one Chinese character in a text column, so a long value must come back whole.
    QTest::newRow("text") << "text" << QVariant(QString(3000, QChar(0x4e66)))
                          << QString(3000, QChar(0x4e66));
    // The fraction is dropped, not rounded: .997 would round up to 10 seconds, yet the text keeps
    // 09.
    QTest::newRow("datetime without fraction")
        << "datetime" << QVariant("2024-03-01 08:05:09.997") << "2024-03-01 08:05:09";
    QTest::newRow("smalldatetime")
        << "smalldatetime" << QVariant("2024-03-01 08:05:00") << "2024-03-01 08:05:00";
    QTest::newRow("date") << "date" << QVariant("2024-02-29") << "2024-02-29";
    QTest::newRow("time") << "time" << QVariant("23:59:58") << "23:59:58";
    // Money reads without trailing zeros: -12.5 and not -12.50, 30 and not 30.00.
    QTest::newRow("money") << "money" << QVariant("-12.5") << "-12.5";
    QTest::newRow("money whole") << "money" << QVariant("30") << "30";
    QTest::newRow("smallmoney") << "smallmoney" << QVariant("0.25") << "0.25";
    QTest::newRow("numeric") << "numeric(10,2)" << QVariant("-123.45") << "-123.45";
    QTest::newRow("decimal") << "decimal(18,0)" << QVariant("123456789012345678")
                             << "123456789012345678";
    QTest::newRow("float") << "float" << QVariant(1.5) << "1.5";
}

void TestTdsServer::typesAsText() {
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    const QString sql = QStringLiteral("select v from T");
    // Two rows come back: the row's value, then a NULL in the same column, so both the conversion
    // and the NULL case are checked.
    TdsServer server(
        Scenario(QStringLiteral("cp936"), {Answer(sql, {{"v", type}}, {{value}, {QVariant()}})}));
    QVERIFY(server.start());
    QueryPtr q = ExecuteStatement(ServerConnection(server.dataSource()), sql);
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->fieldNames(), QStringList{"v"});
    QCOMPARE(q->cell(0, 0), text);
    QVERIFY2(q->cell(1, 0).isEmpty(), qPrintable(q->cell(1, 0))); // NULL reads as empty text
}

// Runs the program's check command against eight count statements, each answered with 100 plus the
// table's index.
void TestTdsServer::checkCountsTheEightTables() {
    const QStringList tables{"C_PatronRank", "C_PatronOrg", "C_Patron",  "B_Brief",
                             "B_CallNo",     "B_Barcode",   "P_Station", "C_Loan"};
    QList<QJsonObject> answers;
    for (int i = 0; i < tables.size(); ++i)
        answers.append(Answer("select count(*) from " + tables[i], {{"", "int"}}, {{100 + i}}));
    TdsServer server(Scenario(QStringLiteral("utf8"), answers));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    const ToolRun r = RunTool({"check", "--config", ini});
    QCOMPARE(r.exitCode, 0);
    QStringList expected{"backend: odbc"};
    for (int i = 0; i < tables.size(); ++i)
        expected.append(QStringLiteral("%1: %2 rows").arg(tables[i]).arg(100 + i));
    // SkipEmptyParts drops the empty piece after the final newline; the order must match the table
    // list, e.g. C_Patron at index 2 gives "C_Patron: 102 rows".
    QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

// Each row is a character set and a text it can hold; big5 gets the traditional forms.
void TestTdsServer::chineseText_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");
    QTest::newRow("cp936") << "cp936"
                           << "计算机学院 王伟";
    QTest::newRow("utf8") << "utf8"
                          << "计算机学院 王伟";
    QTest::newRow("eucgb") << "eucgb"
                           << "计算机学院 王伟";
    QTest::newRow("gb18030") << "gb18030"
                             << "计算机学院 王伟";
    QTest::newRow("big5") << "big5"
                          << "計算機學院 王偉";
}

void TestTdsServer::chineseText() {
    QFETCH(QString, charset);
    QFETCH(QString, text);
    // the literal must reach the server in its character set, or the statement is not known
    const QString name =
        charset == QLatin1String("big5") ? QStringLiteral("名稱") : QStringLiteral("名称");
    // Both the literal and the column alias are in the row's text, so they too must be encoded in
    // the server's set.
    const QString sql = QStringLiteral("select '%1' as %2, PName from C_Patron").arg(text, name);
    // The second row has a NULL in the first column and only the first two characters in the text
    // column.
    TdsServer server(Scenario(charset, {Answer(sql, {{name, "varchar"}, {"PName", "text"}},
                                               {{text, text}, {QVariant(), text.left(2)}})}));
    QVERIFY(server.start());
    QueryPtr q = ExecuteStatement(ServerConnection(server.dataSource()), sql);
    QCOMPARE(q->fieldNames(), (QStringList{name, "PName"}));
    QCOMPARE(q->recordCount(), 2);
    QCOMPARE(q->cell(0, 0), text);
    QCOMPARE(q->cell(0, 1), text);
    QCOMPARE(q->cell(1, 1), text.left(2));
    // The server logged the statement exactly as written, so the text arrived correctly encoded.
    QCOMPARE(server.statements().last(), sql);
}

void TestTdsServer::undecodableTextIsAnError() {
    // GB18030 text from a server that names no character set: an error, never garbled text
    const QString sql = QStringLiteral("select PName from C_Patron");
    // The empty character set and the "encoding" key make the server send GB18030 bytes while
    // naming no set.
    QJsonObject s = Scenario(QString(), {Answer(sql, {{"PName", "varchar"}}, {{"王伟"}})});
    s.insert(QStringLiteral("encoding"), QStringLiteral("gb18030"));
    TdsServer server(s);
    QVERIFY(server.start());
    // Checked at the backend first, then through the program.
    const QString m = FailureOf(ServerConnection(server.dataSource()), sql);
    QVERIFY2(m.contains(QStringLiteral("字符集")), qPrintable(m));
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    const ToolRun r = RunTool({"sql", "--config", ini, "--statement", sql});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("字符集")), qPrintable(r.err));
    // U+FFFD is the Unicode replacement character; its absence shows no half-decoded text reached
    // the output.
    QVERIFY(!r.out.contains(QChar(0xfffd)));
}

// One row per catalogue report, run with its defaults, plus rows that take other options or send
// several statements.
void TestTdsServer::reportsAsOnTheDemo_data() {
    QTest::addColumn<QStringList>("args");
    for (const ReportEntry& e : ReportCatalogue()) {
        QStringList args{"report", e.name};
        // The balance report runs with --all.
        if (e.name == QLatin1String("balance"))
            args << "--all";
        QTest::newRow(qPrintable(e.name)) << args;
    }
    QTest::newRow("loan-history of returns")
        << QStringList{"report", "loan-history", "--event", "return"};
    QTest::newRow("loan-date by weekday")
        << QStringList{"report", "loan-date", "--group", "weekday"};
    // Runs of several statements: both periods of a comparison, the copies per class beside
    // the loans, every calendar month.
    QTest::newRow("loan-date by calendar month, a year earlier beside it")
        << QStringList{"report",     "loan-date", "--group",    "year-month", "--from",
                       "2025-10-01", "--to",      "2026-05-31", "--compare",  "year"};
    QTest::newRow("loan-book-class per copy, the period before beside it")
        << QStringList{"report", "loan-book-class", "--per-copy", "--compare", "previous"};
    QTest::newRow("top-readers, a year earlier beside it")
        << QStringList{"report", "top-readers", "--compare", "year"};
    QTest::newRow("collection of one library")
        << QStringList{"report", "collection", "--library", "FG"};
    QTest::newRow("collection with the loans per copy")
        << QStringList{"report", "collection", "--per-copy"};
}

// Three runs share DemoFixture::todayEnvironment(): --sql on the demo prints the statements, a
// plain run on the demo gives the expected output, and the run against the server must match it,
// since the server knows only the printed statement texts.
void TestTdsServer::reportsAsOnTheDemo() {
    // The server gives the rows the demo database gives for the same statement: the program
    // shows the same grid and totals.
    QFETCH(QStringList, args);
    const ToolRun demoSql = RunTool(args + QStringList{"--config", m_demo.configPath, "--sql"}, {},
                                    DemoFixture::todayEnvironment());
    QVERIFY2(demoSql.exitCode == 0, qPrintable(demoSql.err));
    const ToolRun expected = RunTool(args + QStringList{"--config", m_demo.configPath}, {},
                                     DemoFixture::todayEnvironment());
    QVERIFY2(expected.exitCode == 0, qPrintable(expected.err));
    QList<QJsonObject> answers;
    // Each printed statement is answered with exactly the rows the demo database gives for it.
    for (const QString& statement : printedStatements(demoSql.out))
        answers.append(AnswerFromDemo(statement, m_demo.connectionString()));
    TdsServer server(Scenario(QStringLiteral("cp936"), answers));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    const ToolRun got =
        RunTool(args + QStringList{"--config", ini}, {}, DemoFixture::todayEnvironment());
    QVERIFY2(got.exitCode == 0, qPrintable(got.err));
    QCOMPARE(got.out, expected.out);
    // More than two lines of output, so two empty results cannot pass for a match.
    QVERIFY(expected.out.count(QLatin1Char('\n')) > 2);
    // every statement of the run, as often as it prints (the copies per class of both periods
    // of a comparison are the same statement), on one connection
    const QStringList sent = printedStatements(demoSql.out);
    for (const QString& statement : sent)
        QCOMPARE(server.count("statement", statement), static_cast<int>(sent.count(statement)));
    // The whole run uses one login.
    QCOMPARE(server.count("login"), 1);
}

void TestTdsServer::sessionIsSetBeforeTheStatement() {
    const QString sql = QStringLiteral("select 1");
    TdsServer server(Scenario(QStringLiteral("utf8"), {Answer(sql, {{"n", "int"}}, {{1}})}));
    QVERIFY(server.start());
    ExecuteStatement(ServerConnection(server.dataSource()), sql);
    QStringList got = server.statements();
    // The logged text keeps its trailing blank, so removeAll must match it exactly.
    got.removeAll(QStringLiteral("select @@spid ")); // the driver's own, after its login
    QCOMPARE(got.size(), 3);
    // simplified() folds the line breaks and runs of blanks in the session line into single
    // blanks, so only the three settings and their order are compared.
    QCOMPARE(got[0].simplified(),
             QStringLiteral("set datefirst 7 set dateformat ymd set rowcount 0"));
    // The session's character set query comes after the settings and before the statement itself.
    QCOMPARE(got[1], QStringLiteral("select @@client_csname"));
    QCOMPARE(got[2], sql);
}

// Each password holds characters that are special in an ODBC connection string: braces,
// semicolons, equals signs, blanks or quotes.
void TestTdsServer::passwords_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("closing brace") << "}";
    QTest::newRow("braces inside") << "a}b{c}";
    QTest::newRow("ends with a brace") << "secret}";
    QTest::newRow("opening brace") << "{";
    QTest::newRow("semicolon") << "pa;ss";
    QTest::newRow("equals") << "a=b;c=d";
    QTest::newRow("blanks") << "  two  blanks  ";
    QTest::newRow("quotes") << "it's \"q\"";
    QTest::newRow("both quotes and semicolon") << "'\";x";
    // refused when saved now; a file saved before still reaches a utf8 server
    QTest::newRow("non-ASCII") << "图书馆密码ü";
    // 40 ASCII characters.
    QTest::newRow("longer than 30 bytes") << "0123456789012345678901234567890123456789";
}

// The server accepts only the row's password; the server log's first entry records the password it
// received and whether it was accepted.
void TestTdsServer::passwords() {
    QFETCH(QString, password);
    const QString sql = QStringLiteral("select 1");
    QJsonObject s = Scenario(QStringLiteral("utf8"), {Answer(sql, {{"n", "int"}}, {{1}})});
    s.insert(QStringLiteral("password"), password);
    TdsServer server(s);
    QVERIFY(server.start());
    // through config.ini, the password enciphered, as the program reads it
    const QString ini = QDir(server.dir()).filePath(QStringLiteral("config.ini"));
    // Saved with SaveSybaseSettings into the server's own directory, then read back by the
    // program.
    SaveSybaseSettings(ini, {server.dataSource(), QString(), kTdsUser, password});
    const ToolRun r = RunTool({"sql", "--config", ini, "--statement", sql});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Equal to the row's value, so every special character reached the server unchanged.
    QCOMPARE(server.log().first().value("password").toString(), password);
    QVERIFY(server.log().first().value("accepted").toBool());
}

// Each row: the option, the value given to it, and the text the refusal must contain.
void TestTdsServer::loginValuesTheServerCannotTakeAreRefusedWhenSaved_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("why");
    QTest::newRow("password with };") << "--password-stdin"
                                      << "a};b"
                                      << "};";
    QTest::newRow("Chinese password") << "--password-stdin"
                                      << "图书馆"
                                      << "ASCII";
    QTest::newRow("password outside GBK") << "--password-stdin"
                                          << "Straße"
                                          << "ASCII";
    QTest::newRow("login name with };") << "--user"
                                        << "x};y"
                                        << "};";
    QTest::newRow("Chinese login name") << "--user"
                                        << "统计"
                                        << "ASCII";
}

// A password goes through stdin with a closing newline, a login name as the option's argument.
void TestTdsServer::loginValuesTheServerCannotTakeAreRefusedWhenSaved() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    const bool password = option == QLatin1String("--password-stdin");
    QStringList args{"config", "set", "--config", ini, option};
    if (!password)
        args << value;
    const ToolRun r = RunTool(args, password ? (value + QLatin1Char('\n')).toUtf8() : QByteArray());
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    // The refused value leaves no config file behind.
    QVERIFY(!QFile::exists(ini));
    // what the driver can pass is sent at login time; the rest is refused at saving only
    QCOMPARE(UnsendableLoginValue(value).isEmpty(), why != QLatin1String("};"));
    // The matching check, for a password or a login name, must also give a reason for this value.
    QVERIFY(!(password ? UnsavablePassword(value) : UnsavableLoginName(value)).isEmpty());
}

void TestTdsServer::nonAsciiPasswordOfAnOlderFileSaysWhyItFails() {
    // FreeTDS sends the password as UTF-8; a cp936 server compares its own bytes
    QJsonObject s = Scenario(QStringLiteral("cp936"));
    const QString password = QStringLiteral("图书馆密码");
    s.insert(QStringLiteral("password"), password);
    TdsServer server(s);
    QVERIFY(server.start());
    // The password goes straight into ServerConnection here, as a config file saved before the
    // refusal would give it.
    const QString m = FailureOf(ServerConnection(server.dataSource(), password), "select 1");
    QVERIFY2(m.contains(QStringLiteral("Login failed")), qPrintable(m));
    QVERIFY2(m.contains(QStringLiteral("非 ASCII")), qPrintable(m));
    // The error explains the non-ASCII cause but never shows the password.
    QVERIFY(!m.contains(password));
}

void TestTdsServer::wrongPassword() {
    TdsServer server(Scenario(QStringLiteral("cp936")));
    QVERIFY(server.start());
    QElapsedTimer t;
    t.start();
    const QString wrong = QStringLiteral("Not-the-password");
    // A wrong password must fail promptly, within 5 seconds, with the data source named and the
    // password not shown.
    const QString m = FailureOf(ServerConnection(server.dataSource(), wrong), "select 1");
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QVERIFY2(m.contains(QStringLiteral("Login failed")), qPrintable(m));
    QVERIFY2(m.contains(server.dataSource()), qPrintable(m));
    QVERIFY(!m.contains(wrong));
    // The server's first log entry shows the login it refused.
    QCOMPARE(server.log().first().value("accepted").toBool(), false);
}

// Each row: the statement, the server's text, and the message number, severity and SQLSTATE the
// error must show.
void TestTdsServer::refusedStatementNamesItsNumber_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numbers");
    // the state (2) differs from every severity, so the two cannot be mixed up
    QTest::newRow("no such table") << "select * from C_Secret"
                                   << "C_Secret not found."
                                   << "服务器消息 208，严重级别 16，SQLSTATE";
    QTest::newRow("no permission") << "select * from C_Staff"
                                   << "SELECT permission denied."
                                   << "服务器消息 229，严重级别 14，SQLSTATE";
    // "select 2" has no answer in the scenario, so the server's own refusal, number 2812, comes
    // back.
    QTest::newRow("not known to the server") << "select 2"
                                             << "not understood"
                                             << "服务器消息 2812，严重级别 16，SQLSTATE";
}

void TestTdsServer::refusedStatementNamesItsNumber() {
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QString, numbers);
    // The error array is the message number, severity, text and state.
    QJsonObject secret = Answer("select * from C_Secret", {}, {});
    secret.insert(QStringLiteral("error"),
                  QJsonArray{208, 16, QStringLiteral("C_Secret not found."), 2});
    QJsonObject staff = Answer("select * from C_Staff", {}, {});
    staff.insert(QStringLiteral("error"),
                 QJsonArray{229, 14, QStringLiteral("SELECT permission denied."), 2});
    TdsServer server(Scenario(QStringLiteral("cp936"), {secret, staff}));
    QVERIFY(server.start());
    const QString m = FailureOf(ServerConnection(server.dataSource()), sql);
    QVERIFY2(m.contains(text), qPrintable(m));
    QVERIFY2(m.contains(numbers), qPrintable(m));
}

// close_after 2 makes the server close the connection after two of the four rows.
void TestTdsServer::connectionClosedMidResult() {
    QJsonObject a = Answer("select Id from C_Loan", {{"Id", "int"}}, {{1}, {2}, {3}, {4}});
    a.insert(QStringLiteral("close_after"), 2);
    TdsServer server(Scenario(QStringLiteral("cp936"), {a}));
    QVERIFY(server.start());
    QElapsedTimer t;
    t.start();
    const QString m = FailureOf(ServerConnection(server.dataSource()), "select Id from C_Loan");
    // The elapsed time check means a broken connection must end in an error within 10 seconds, not
    // a wait.
    QVERIFY2(!m.isEmpty(), "a broken result must not pass for a result");
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
}

void TestTdsServer::serverEntryOfFreetdsConf() {
    const QString sql = QStringLiteral("select 1");
    TdsServer server(Scenario(QStringLiteral("utf8"), {Answer(sql, {{"n", "int"}}, {{1}})}));
    QVERIFY(server.start());
    // The entry's tds version 5.0 overrides the global 7.4, so the connection reaches this server
    // only through the entry.
    const QString conf = QDir(server.dir()).filePath(QStringLiteral("freetds.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[global]\n\ttds version = 7.4\n\n[TAMBRIX]\n\thost = 127.0.0.1\n"
                           "\tport = %1\n\ttds version = 5.0\n")
                .arg(server.port())
                .toUtf8());
    f.close();
    // FREETDSCONF points FreeTDS at this file instead of its default configuration.
    qputenv("FREETDSCONF", conf.toLocal8Bit());
    // TAMBRIX is an entry name, resolved through the file to this server's host and port.
    QueryPtr q = ExecuteStatement(ServerConnection(QStringLiteral("TAMBRIX")), sql);
    QCOMPARE(q->cell(0, 0), QStringLiteral("1"));
    // the same through the program
    const ToolRun r =
        RunTool({"sql", "--config", ServerConfig(server.dir(), "TAMBRIX"), "--statement", sql});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // a name without an entry is a host name, as before
    const QString m =
        FailureOf(ServerConnection(QStringLiteral("no-such-host.invalid"), kTdsPassword, 5), sql);
    // With no entry the name is taken as a host, with the port 5000 the message names.
    QVERIFY2(m.contains(QStringLiteral("no-such-host.invalid:5000")), qPrintable(m));
    // Unset so later cases do not read this file.
    qunsetenv("FREETDSCONF");
}

QTEST_GUILESS_MAIN(TestTdsServer)
#include "tst_tds_server.moc"
