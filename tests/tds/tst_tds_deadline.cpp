// Deadlines: a server that stalls at the login, after it or on a statement, and never answers
// the cancel, fails with a clear error soon after the deadline; the embedded engine interrupts
// a statement that runs past it. Its own program: these cases wait on purpose.

#include "TdsServer.h"
#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "core/Errors.h"
#include "db/DbBackend.h"

#include <QElapsedTimer>
#include <QtTest>

#include <csignal>

namespace {

struct Outcome {
    QString message;
    bool cancelled = false;
    qint64 ms = 0;
};

Outcome runTimed(const QString& cs, const QString& sql) {
    Outcome o;
    QElapsedTimer t;
    t.start();
    try {
        ExecuteStatement(cs, sql);
    } catch (const EQueryCancelled& e) {
        o.cancelled = true;
        o.message = e.message();
    } catch (const EDatabaseError& e) {
        o.message = e.message();
    }
    o.ms = t.elapsed();
    return o;
}

// A cp936 server that answers the statement of a, but stalls where stall says: "statement"
// (on a's statement), "login" or "after_login".
QJsonObject stalling(QJsonObject a, const QString& stall) {
    if (stall == QLatin1String("statement")) {
        a.insert(QStringLiteral("stall"), true);
        return Scenario(QStringLiteral("cp936"), {a});
    }
    QJsonObject s = Scenario(QStringLiteral("cp936"), {a});
    s.insert(QStringLiteral("stall"), stall);
    return s;
}

} // namespace

class TestTdsDeadline : public QObject {
    Q_OBJECT
private slots:
    void stalledLogin();
    void stalledStatement_data();
    void stalledStatement();
    void stalledStatementWithTheDefaultDeadline();
    void embeddedEngineStatementPastTheDeadline();
    void ctrlCStopsTheRunningStatement_data();
    void ctrlCStopsTheRunningStatement();
};

void TestTdsDeadline::stalledLogin() {
    QJsonObject s = Scenario(QStringLiteral("cp936"));
    s.insert(QStringLiteral("stall"), QStringLiteral("login"));
    TdsServer server(s);
    QVERIFY(server.start());
    const Outcome o = runTimed(ServerConnection(server.dataSource(), kTdsPassword, 2), "select 1");
    QVERIFY2(o.ms >= 1900 && o.ms < 8000, qPrintable(QString::number(o.ms)));
    QVERIFY2(o.message.contains(QStringLiteral("Connect Timeout")), qPrintable(o.message));
    QVERIFY(!o.cancelled);
}

void TestTdsDeadline::stalledStatement_data() {
    QTest::addColumn<QString>("stall");
    QTest::addColumn<int>("connectTimeout");
    QTest::addColumn<int>("commandTimeout");
    QTest::addColumn<QString>("deadline");
    // the driver sends a query of its own right after the login acknowledgement, before it
    // returns: a server silent from there on meets the login's deadline
    QTest::newRow("after the login acknowledgement")
        << "after_login" << 2 << 30 << "Connect Timeout";
    QTest::newRow("on the statement, the cancel never answered")
        << "statement" << 10 << 2 << "CommandTimeout";
}

void TestTdsDeadline::stalledStatement() {
    QFETCH(QString, stall);
    QFETCH(int, connectTimeout);
    QFETCH(int, commandTimeout);
    QFETCH(QString, deadline);
    const QString sql = QStringLiteral("select Id from C_Loan");
    TdsServer server(stalling(Answer(sql, {{"Id", "int"}}, {{1}}), stall));
    QVERIFY(server.start());
    const Outcome o = runTimed(
        ServerConnection(server.dataSource(), kTdsPassword, connectTimeout, commandTimeout), sql);
    QVERIFY2(o.ms >= 1900 && o.ms < 10000, qPrintable(QString::number(o.ms)));
    QVERIFY2(o.message.contains(deadline), qPrintable(o.message));
    QVERIFY2(o.message.contains(server.dataSource()), qPrintable(o.message));
    QVERIFY(!o.cancelled);
}

void TestTdsDeadline::stalledStatementWithTheDefaultDeadline() {
    // no CommandTimeout: 30 seconds, and the error well before 45
    const QString sql = QStringLiteral("select Id from C_Loan");
    QJsonObject a = Answer(sql, {{"Id", "int"}}, {{1}});
    a.insert(QStringLiteral("stall"), true);
    TdsServer server(Scenario(QStringLiteral("cp936"), {a}));
    QVERIFY(server.start());
    const Outcome o = runTimed(ServerConnection(server.dataSource()), sql);
    QVERIFY2(o.ms >= 29900 && o.ms < 45000, qPrintable(QString::number(o.ms)));
    QVERIFY2(o.message.contains(QStringLiteral("30")), qPrintable(o.message));
}

void TestTdsDeadline::embeddedEngineStatementPastTheDeadline() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    ConnectionSettings s;
    s.dataSource = QStringLiteral("sqlite:") + demo.dbPath;
    s.commandTimeout = 2;
    const Outcome o = runTimed(BuildConnectionString(SybaseKind(), s),
                               QStringLiteral("select count(*) from C_Loan a, C_Loan b, C_Loan c"));
    QVERIFY2(o.ms >= 1900 && o.ms < 8000, qPrintable(QString::number(o.ms)));
    QVERIFY2(o.message.contains(QStringLiteral("CommandTimeout")), qPrintable(o.message));
    QVERIFY(!o.cancelled);
}

void TestTdsDeadline::ctrlCStopsTheRunningStatement_data() {
    QTest::addColumn<QString>("stall");
    QTest::addColumn<int>("events"); // what the server has logged when Ctrl-C comes
    QTest::newRow("on the statement") << "statement" << 4; // login, session, charset, report
    QTest::newRow("at the login") << "login" << 1;
}

void TestTdsDeadline::ctrlCStopsTheRunningStatement() {
    // The server never answers, not even the cancel; Ctrl-C ends the report at once, long
    // before the deadlines (30 s for a statement, 60 s for a login), with the stop message
    // and a failure exit code.
    QFETCH(QString, stall);
    QFETCH(int, events);
    const QStringList report{"report", "loan-book-class", "--from", "2026-11-01",
                             "--to",   "2026-11-30"};
    const ToolRun text = RunTool(report + QStringList{"--sql"});
    QCOMPARE(text.exitCode, 0);
    TdsServer server(stalling(Answer(text.out.trimmed(), {{"n", "int"}}, {{1}}), stall));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());

    QProcess p;
    p.start(QStringLiteral(TAMBRIX_BIN), report + QStringList{"--config", ini});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.log().size() >= events, 15000);
    QElapsedTimer t;
    t.start();
    QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(15000));
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("查询已停止")), qPrintable(err));
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestTdsDeadline)
#include "tst_tds_deadline.moc"
