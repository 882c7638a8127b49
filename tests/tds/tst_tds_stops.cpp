// Stops at every moment of a statement's life on the wire — while logging in, while the session
// is set, while the server works on the statement, while rows stream, after the rows, and in the
// middle of a run of statements on one connection — with the server answering the cancel at
// once, late, or never: every stop ends the statement within 3 s, as stopped. Then Ctrl-C on the
// built program while rows stream, many times over (a stop racing the fetch once left the
// program waiting for good), and Ctrl-C on a batch run. Its own program: the stops that the
// server ignores wait on purpose, about a second each.

#include "TdsServer.h"
#include "batch/BatchLookup.h"
#include "batch/KeyWorkbook.h"
#include "common/RunTool.h"
#include "core/Errors.h"
#include "core/StringHelper.h"
#include "db/DbSession.h"
#include "db/QueryControl.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

// The bound every stop must keep.
constexpr qint64 kBoundMs = 3000;

const QStringList kModes{QStringLiteral("at_once"), QStringLiteral("late"),
                         QStringLiteral("ignore")};
const QString kSessionStatement =
    QStringLiteral("set datefirst 7 set dateformat ymd set rowcount 0");

// How the server answers a cancel: at once, half a second late (within the second a stop
// grants the statement), or never.
QJsonObject cancelling(QJsonObject a, const QString& mode) {
    a.insert(QStringLiteral("attention"), mode);
    a.insert(QStringLiteral("attention_delay"), 0.5);
    return a;
}

QJsonObject stopScenario() {
    QList<QJsonObject> answers{Answer(QStringLiteral("select 1"), {{"n", "int"}}, {{1}})};
    QJsonArray accounts{Account(QStringLiteral("stall_login"), QStringLiteral("login")),
                        Account(QStringLiteral("slow_login"), QString(), 30),
                        Account(QStringLiteral("after_login"), QStringLiteral("after_login"))};
    for (const QString& mode : kModes) {
        // the session settings and the character set question, each at work for 30 s
        accounts.append(Account(QStringLiteral("session_") + mode));
        QJsonObject session = cancelling(Answer(kSessionStatement, {}, {}), mode);
        session.insert(QStringLiteral("user"), QStringLiteral("session_") + mode);
        session.insert(QStringLiteral("wait"), 30);
        answers.append(session);
        accounts.append(Account(QStringLiteral("charset_") + mode));
        QJsonObject charset = cancelling(
            Answer(QStringLiteral("select @@client_csname"), {{"", "varchar"}}, {{"utf8"}}), mode);
        charset.insert(QStringLiteral("user"), QStringLiteral("charset_") + mode);
        charset.insert(QStringLiteral("wait"), 30);
        answers.append(charset);
        // a statement the server works on for 30 s, one that streams a million rows, one whose
        // rows come at once and whose end comes 30 s later
        QJsonObject wait =
            cancelling(Answer(QStringLiteral("select wait ") + mode, {{"Id", "int"}}, {{1}}), mode);
        wait.insert(QStringLiteral("wait"), 30);
        answers.append(wait);
        answers.append(
            cancelling(LoanHistoryStream(QStringLiteral("select stream ") + mode, 1000000), mode));
        QJsonObject tail = cancelling(
            Answer(QStringLiteral("select tail ") + mode, {{"Id", "int"}}, {{1}, {2}, {3}}), mode);
        tail.insert(QStringLiteral("tail_wait"), 30);
        answers.append(tail);
    }
    QJsonObject s = Scenario(QStringLiteral("utf8"), answers);
    s.insert(QStringLiteral("accounts"), accounts);
    s.insert(QStringLiteral("lifetime"), 600);
    return s;
}

// When the stop comes.
enum class Moment {
    Started,   // delay after the statement was started (the login is under way)
    Received,  // delay after the server has received `awaited` (for the login `user`)
    RowsIn,    // once `rows` rows have been fetched
    Beforehand // before the statement is started
};

// Ctrl-C to a running program: the milliseconds until it ended (-1: it did not end within 15 s,
// and was killed).
qint64 interrupt(QProcess& p) {
    QElapsedTimer t;
    t.start();
    if (::kill(static_cast<pid_t>(p.processId()), SIGINT) != 0)
        return -1;
    if (p.waitForFinished(15000))
        return t.elapsed();
    p.kill();
    p.waitForFinished(3000);
    return -1;
}

} // namespace

class TestTdsStops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopEndsWithinTheBound_data();
    void stopEndsWithinTheBound();
    void ctrlCWhileRowsStream_data();
    void ctrlCWhileRowsStream();
    void ctrlCOnABatchRun();
    void stopOfThePack();

private:
    TdsServer* m_server = nullptr;
};

void TestTdsStops::initTestCase() {
    QVERIFY(QFile::exists(QStringLiteral("/usr/bin/python3")));
    m_server = new TdsServer(stopScenario());
    QVERIFY(m_server->start());
}

void TestTdsStops::cleanupTestCase() {
    delete m_server;
}

void TestTdsStops::stopEndsWithinTheBound_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("statements"); // run in order; the stop hits the last one
    QTest::addColumn<int>("moment");
    QTest::addColumn<QString>("awaited");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("rows");
    const int started = int(Moment::Started), received = int(Moment::Received),
              rowsIn = int(Moment::RowsIn);
    // logging in: the server never acknowledges the login, acknowledges it 30 s late, or never
    // answers the driver's own question after it
    for (const QString& user : {QStringLiteral("stall_login"), QStringLiteral("slow_login"),
                                QStringLiteral("after_login")})
        for (int delay : {20, 300, 900})
            QTest::addRow("login %s, %d ms", qPrintable(user), delay)
                << user << QStringList{"select 1"} << started << QString() << delay << 0;
    for (const QString& mode : kModes) {
        // setting up the session: the settings, the character set question
        for (int delay : {50, 400}) {
            QTest::addRow("session settings, cancel %s, %d ms", qPrintable(mode), delay)
                << QStringLiteral("session_") + mode << QStringList{"select 1"} << received
                << QStringLiteral("set datefirst 7\r\nset dateformat ymd\r\nset rowcount 0\r\n")
                << delay << 0;
            QTest::addRow("character set question, cancel %s, %d ms", qPrintable(mode), delay)
                << QStringLiteral("charset_") + mode << QStringList{"select 1"} << received
                << QStringLiteral("select @@client_csname") << delay << 0;
        }
        // the server at work on the statement
        for (int delay : {50, 400, 1500})
            QTest::addRow("statement at work, cancel %s, %d ms", qPrintable(mode), delay)
                << kTdsUser << QStringList{"select wait " + mode} << received
                << "select wait " + mode << delay << 0;
        // rows streaming
        for (int rows : {1, 5000, 100000, 400000})
            QTest::addRow("streaming, cancel %s, after %d rows", qPrintable(mode), rows)
                << kTdsUser << QStringList{"select stream " + mode} << rowsIn << QString() << 0
                << rows;
        // every row in, the end of the answer still to come
        for (int delay : {50, 400})
            QTest::addRow("after the rows, cancel %s, %d ms", qPrintable(mode), delay)
                << kTdsUser << QStringList{"select tail " + mode} << received
                << "select tail " + mode << delay << 0;
        // the third statement of a run on one connection, and the second
        QTest::addRow("run, streaming third statement, cancel %s", qPrintable(mode))
            << kTdsUser << QStringList{"select 1", "select 1", "select stream " + mode} << rowsIn
            << QString() << 0 << 5000;
        QTest::addRow("run, second statement at work, cancel %s", qPrintable(mode))
            << kTdsUser << QStringList{"select 1", "select wait " + mode} << received
            << "select wait " + mode << 200 << 0;
    }
    QTest::addRow("stopped before it starts")
        << kTdsUser << QStringList{"select 1"} << int(Moment::Beforehand) << QString() << 0 << 0;
}

void TestTdsStops::stopEndsWithinTheBound() {
    QFETCH(QString, user);
    QFETCH(QStringList, statements);
    QFETCH(int, moment);
    QFETCH(QString, awaited);
    QFETCH(int, delayMs);
    QFETCH(int, rows);
    const int receivedBefore = awaited.isEmpty() ? 0 : m_server->count("statement", awaited, user);
    QueryControl control;
    if (Moment(moment) == Moment::Beforehand)
        control.cancel();
    std::atomic<bool> done{false};
    bool cancelled = false;
    QString other;
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> endedAt{0};
    std::thread worker([&] {
        try {
            DbSession session(ServerConnection(m_server->dataSource(), kTdsPassword, 60, 0, user));
            for (const QString& sql : statements)
                session.query(sql, &control);
        } catch (const EQueryCancelled&) {
            cancelled = true;
        } catch (const ETambrixError& e) {
            other = e.message();
        }
        endedAt.store(clock.elapsed()); // the session logged out as well
        done.store(true);
    });
    // wait for the moment
    bool reached = Moment(moment) == Moment::Beforehand;
    QElapsedTimer waited;
    waited.start();
    while (!reached && !done.load() && waited.elapsed() < 20000) {
        switch (Moment(moment)) {
        case Moment::Started:
            reached = waited.elapsed() >= delayMs;
            break;
        case Moment::Received:
            if (m_server->count("statement", awaited, user) > receivedBefore) {
                QThread::msleep(static_cast<unsigned long>(delayMs));
                reached = true;
            }
            break;
        case Moment::RowsIn:
            reached = control.rowsFetched() >= rows;
            break;
        case Moment::Beforehand:
            break;
        }
        if (!reached)
            QThread::msleep(2);
    }
    const bool endedEarly = done.load();
    const qint64 stopAt = clock.elapsed();
    control.cancel();
    worker.join();
    QVERIFY2(!endedEarly, qPrintable("the statement ended before the stop: " + other));
    QVERIFY2(reached, "the moment never came");
    QVERIFY2(cancelled, qPrintable("not stopped: " + other));
    const qint64 took = endedAt.load() - stopAt;
    QVERIFY2(took <= kBoundMs, qPrintable(QStringLiteral("%1 ms after the stop").arg(took)));
}

void TestTdsStops::ctrlCWhileRowsStream_data() {
    QTest::addColumn<int>("delayMs"); // after the server received the statement
    for (int i = 0; i < 12; ++i)
        QTest::addRow("try %d", i + 1) << 40 + 90 * i;
}

void TestTdsStops::ctrlCWhileRowsStream() {
    QFETCH(int, delayMs);
    const QStringList report{"report", "loan-history", "--from",   "2026-05-01",
                             "--to",   "2026-05-31",   "--format", "csv"};
    const ToolRun text = RunTool(report + QStringList{"--sql"});
    QCOMPARE(text.exitCode, 0);
    const QString sql = text.out;
    TdsServer server(Scenario(QStringLiteral("cp936"), {LoanHistoryStream(sql, 1000000)}));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("history.csv"));

    QProcess p;
    p.start(QStringLiteral(TAMBRIX_BIN), report + QStringList{"--config", ini, "--output", csv});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.count("statement", sql) >= 1, 15000);
    QThread::msleep(static_cast<unsigned long>(delayMs));
    const qint64 took = interrupt(p);
    QVERIFY2(took >= 0 && took <= kBoundMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() == 0) // the rows were all in before Ctrl-C: then the file is whole
        QVERIFY(QFile::exists(csv));
    else
        QVERIFY2(err.contains(QStringLiteral("查询已停止")) && !QFile::exists(csv),
                 qPrintable(err));
}

void TestTdsStops::ctrlCOnABatchRun() {
    // the server at work on the third key for 30 s and never answering the cancel
    const QString held = QStringLiteral("9787111111113");
    QStringList keys{QStringLiteral("ISBN")};
    for (int i = 0; i < 5; ++i)
        keys << QStringLiteral("978711100000%1").arg(i);
    keys[3] = held;
    QList<QJsonObject> answers;
    for (const QString& key : keys.mid(1)) {
        QJsonObject a = Answer(JoinStatementLines(BatchLookup::HoldingsStatementLines(key)),
                               {{"F01x", "varchar"}}, {});
        if (key == held) {
            a.insert(QStringLiteral("wait"), 30);
            a.insert(QStringLiteral("attention"), QStringLiteral("ignore"));
        }
        answers.append(a);
    }
    TdsServer server(Scenario(QStringLiteral("cp936"), answers));
    QVERIFY(server.start());
    const QString ini = ServerConfig(server.dir(), server.dataSource());
    QTemporaryDir dir;
    const QString input = WriteKeyWorkbook(dir.filePath(QStringLiteral("keys.xlsx")), keys);

    QProcess p;
    p.start(QStringLiteral(TAMBRIX_BIN),
            {"batch", "isbn", "--input", input, "--config", ini, "--format", "csv"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.statements().join(QString()).contains(held), 15000);
    QThread::msleep(200);
    const qint64 took = interrupt(p);
    QVERIFY2(took >= 0 && took <= kBoundMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(p.exitCode(), 1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // the rows before the stop keep their outcome ("否": not held), the rest are untouched
    QCOMPARE(out.count(QStringLiteral("否")), 2);
    QCOMPARE(server.count(QStringLiteral("login")), 1);
}

void TestTdsStops::stopOfThePack() {
    // the pack's 停止 while the server works on its first sheet and never answers the cancel:
    // the pack ends within the bound and writes nothing
    const QDate from(2026, 5, 1), to(2026, 5, 31);
    const QString first =
        PackSheetStatements(PackSheets().front(), MonthlyPackPeriod(from, to)).front();
    QJsonObject a = Answer(first, {{"DispName", "varchar"}, {"Total", "int"}}, {});
    a.insert(QStringLiteral("wait"), 30);
    a.insert(QStringLiteral("attention"), QStringLiteral("ignore"));
    TdsServer server(Scenario(QStringLiteral("cp936"), {a}));
    QVERIFY(server.start());
    SetConfigFilePath(ServerConfig(server.dir(), server.dataSource()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pack.xlsx"));
    QueryControl control;
    bool cancelled = false;
    std::atomic<qint64> endedAt{0};
    QElapsedTimer clock;
    clock.start();
    std::thread worker([&] {
        try {
            WriteStatisticsPack(from, to, path, PackProgress(), &control);
        } catch (const EQueryCancelled&) {
            cancelled = true;
        } catch (const ETambrixError&) {
        }
        endedAt.store(clock.elapsed());
    });
    QTRY_VERIFY_WITH_TIMEOUT(server.count("statement", first) >= 1, 15000);
    QThread::msleep(200);
    const qint64 stopAt = clock.elapsed();
    control.cancel();
    worker.join();
    SetConfigFilePath(QString());
    QVERIFY(cancelled);
    QVERIFY2(endedAt.load() - stopAt <= kBoundMs,
             qPrintable(QStringLiteral("%1 ms").arg(endedAt.load() - stopAt)));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestTdsStops)
#include "tst_tds_stops.moc"
