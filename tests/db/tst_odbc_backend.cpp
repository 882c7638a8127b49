// The server backends over ODBC, as far as they can be tried without a server: addresses,
// providers, refusing writes, and logins that fail fast or at their deadline, never later.

#include "core/Errors.h"
#include "db/ADOHelper.h"
#include "db/DbBackend.h"
#include "db/OdbcBackend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The password every connection string in this file carries; each test that reads an error message
// also checks that this text does not appear in it.
const QString kPassword = QStringLiteral("Pa55-w0rd;x");

// A TCP port on 127.0.0.1 that accepts connections (the kernel completes them) and never
// answers: nothing reads or writes on it.
class SilentServer {
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one
    // it chose. If any step fails, the constructor returns with m_port still 0, which the test
    // checks through port() > 0.
    SilentServer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // listen is what makes the kernel complete incoming handshakes into the backlog of 8
        // without accept ever being called, so a client connects but never gets a byte back.
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(m_fd, 8) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
    }
    // Closing the listening socket ends the port; the silent-server test relies on this running
    // when its local goes out of scope.
    ~SilentServer() {
        if (m_fd >= 0)
            close(m_fd);
    }
    int port() const { return m_port; }

private:
    // -1 means no socket, so the destructor only closes a descriptor that socket() actually
    // returned.
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // Binds to port 0 so the kernel picks a port that is free at that moment, reads it back, then
    // closes the socket so nothing listens there. A connect to it is then refused at once. The
    // results of socket, bind and getsockname are not checked.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Reads the "Threads:" line of /proc/self/status, which holds the kernel's count of this process's
// threads. mid(8) skips the eight characters of "Threads:". Returns -1 when the file cannot be
// opened or has no such line.
int threadCount() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Builds the Sybase string through BuildConnectionString, then swaps its literal "Connect
// Timeout=60" for the requested value. The swap only changes anything when the built string holds
// that exact text, as the connectionStrings rows in tst_settings expect; the default of 60 leaves
// it as built.
QString sybase(const QString& dataSource, int timeout = 60) {
    ConnectionSettings s;
    s.dataSource = dataSource;
    s.userId = QStringLiteral("sa");
    s.password = kPassword;
    QString cs = BuildConnectionString(SybaseKind(), s);
    cs.replace(QStringLiteral("Connect Timeout=60"),
               QStringLiteral("Connect Timeout=%1").arg(timeout));
    return cs;
}

// The timeout is appended as one more key after the built SQL Server string, which ends in a
// semicolon.
QString mssql(const QString& dataSource, int timeout) {
    ConnectionSettings s;
    s.dataSource = dataSource;
    s.database = QStringLiteral("tambrix");
    s.userId = QStringLiteral("sa");
    s.password = kPassword;
    return BuildConnectionString(QStringLiteral("mssql"), s) +
           QStringLiteral("Connect Timeout=%1;").arg(timeout);
}

// The error message of running a statement on a connection string ("" when none).
QString failure(const QString& cs, const QString& sql = QStringLiteral("select 1")) {
    // Only EDatabaseError is turned into a message; any other exception leaves the calling test.
    // An empty result means the statement ran without error.
    try {
        ExecuteStatement(cs, sql);
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Every case runs without a database server. Errors come from address parsing, provider checks and
// refused statements, from a port with no listener, or from a listener that never answers.
class TestOdbcBackend : public QObject {
    Q_OBJECT
private slots:
    void serverAddresses_data();
    void serverAddresses();
    void providers_data();
    void providers();
    void writesAreNeverSent();
    void accessNeedsMdbTools();

    void closedPortFailsFast_data();
    void closedPortFailsFast();
    void silentServerFailsAtTheDeadline_data();
    void silentServerFailsAtTheDeadline();
};

// A row whose host column is empty expects ParseServerAddress to refuse the input. Otherwise the
// host and port must match; "dbserver" names no port, so it gets the default of 5000 passed in
// serverAddresses.
void TestOdbcBackend::serverAddresses_data() {
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("host"); // empty: rejected
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "dbserver"
                          << "dbserver" << 5000;
    QTest::newRow("host:port") << "10.0.0.5:4100"
                               << "10.0.0.5" << 4100;
    QTest::newRow("host,port") << "10.0.0.5,4100"
                               << "10.0.0.5" << 4100;
    QTest::newRow("blanks") << " db.example.org , 5001 "
                            << "db.example.org" << 5001;
    // The brackets set the IPv6 address apart from the port after it; the host comes back without
    // them.
    QTest::newRow("ipv6") << "[::1]:5002"
                          << "::1" << 5002;
    QTest::newRow("instance") << "sql\\TAMBRIX"
                              << "sql\\TAMBRIX" << 5000;
    QTest::newRow("empty") << ""
                           << "" << 0;
    QTest::newRow("port 0") << "db:0"
                            << "" << 0;
    QTest::newRow("port too big") << "db:70000"
                                  << "" << 0;
    QTest::newRow("port not a number") << "db:abc"
                                       << "" << 0;
    // A semicolon or a closing brace makes the whole address invalid; it is not cut off at that
    // character.
    QTest::newRow("semicolon smuggled in") << "db;Driver=x"
                                           << "" << 0;
    QTest::newRow("brace smuggled in") << "db}"
                                       << "" << 0;
}

void TestOdbcBackend::serverAddresses() {
    QFETCH(QString, dataSource);
    QFETCH(QString, host);
    QFETCH(int, port);
    ServerAddress a;
    QString error;
    // 5000 is the port used when the data source names none, as in the "host" and "instance" rows.
    const bool ok = ParseServerAddress(dataSource, 5000, &a, &error);
    // Success must match a non-empty host column. On failure the parser must also fill in an error
    // text.
    QCOMPARE(ok, !host.isEmpty());
    if (ok) {
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void TestOdbcBackend::providers_data() {
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QString>("message");
    // Each row gives a connection string that must be refused without touching the network,
    // together with a fragment of the message expected.
    QTest::newRow("empty string") << ""
                                  << "没有指定提供者";
    QTest::newRow("unknown provider")
        << "Provider=Oracle.OLEDB;Data Source=db;Password=" + kPassword
        << "未知的提供者“Oracle.OLEDB”";
    QTest::newRow("sybase without data source") << sybase(QString()) << "数据源为空";
    // 99999 is beyond the 16-bit port range, so parsing the address refuses it.
    QTest::newRow("bad port") << sybase(QStringLiteral("db:99999")) << "端口“99999”无效";
}

void TestOdbcBackend::providers() {
    QFETCH(QString, connectionString);
    QFETCH(QString, message);
    QElapsedTimer t;
    t.start();
    // The one-second bound on the whole call shows these refusals come before any connection
    // attempt.
    const QString m = failure(connectionString);
    QVERIFY2(m.contains(message), qPrintable(m));
    QVERIFY(!m.contains(kPassword));
    QVERIFY(t.elapsed() < 1000);
}

void TestOdbcBackend::writesAreNeverSent() {
    // refused before any connection: the server named here does not exist
    const QString m =
        failure(sybase(QStringLiteral("192.0.2.1:5000")), QStringLiteral("select 1 delete C_Loan"));
    // The statement starts with a select and carries a delete after it, so the check must look
    // past the first keyword.
    QVERIFY2(m.contains(QStringLiteral("只向图书馆数据库发送读取数据的语句")), qPrintable(m));
}

// Builds an Access string for a file path and expects the failure to name MDBTools wherever that
// driver's library is absent.
void TestOdbcBackend::accessNeedsMdbTools() {
    ConnectionSettings s;
    s.database = QStringLiteral("/tmp/library.mdb");
    s.password = kPassword;
    const QString m = failure(BuildConnectionString(QStringLiteral("access"), s));
    // The statement runs before the driver check, so the call happens on every machine; only the
    // assertions are skipped where the library exists at this path.
    if (QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmdbodbc.so")))
        QSKIP("the MDBTools driver is installed here");
    QVERIFY2(m.contains(QLatin1String("MDBTools")), qPrintable(m));
    QVERIFY(!m.contains(kPassword));
}

void TestOdbcBackend::closedPortFailsFast_data() {
    // sqlServer picks the builder: mssql with a 30-second timeout, or sybase with its default of
    // 60.
    QTest::addColumn<bool>("sqlServer");
    QTest::newRow("Sybase, TDS 5.0") << false;
    QTest::newRow("SQL Server, TDS 7.4") << true;
}

void TestOdbcBackend::closedPortFailsFast() {
    QFETCH(bool, sqlServer);
    // A refused connect must come back in under 5 seconds, far below either timeout, and its
    // message must name the host:port it tried.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    QElapsedTimer t;
    t.start();
    const QString m = failure(sqlServer ? mssql(server, 30) : sybase(server));
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QVERIFY2(m.contains(server), qPrintable(m));
    QVERIFY(!m.contains(kPassword));
}

void TestOdbcBackend::silentServerFailsAtTheDeadline_data() {
    QTest::addColumn<bool>("sqlServer");
    // Over TDS 5.0 the driver itself would wait for ever: the deadline is ours.
    QTest::newRow("Sybase, TDS 5.0") << false;
    QTest::newRow("SQL Server, TDS 7.4") << true;
}

void TestOdbcBackend::silentServerFailsAtTheDeadline() {
    QFETCH(bool, sqlServer);
    // The silent server stays open until the function returns, so the login waits for a reply that
    // never comes until the deadline.
    SilentServer silent;
    QVERIFY(silent.port() > 0);
    // the login thread of an earlier case may still be ending: count once that has settled
    int threadsBefore = threadCount();
    // Samples every 50 ms, for at most 40 tries (2 s), until three readings in a row match.
    // threadsBefore is then a count that has stopped changing.
    for (int i = 0, stable = 0; i < 40 && stable < 3; ++i) {
        QThread::msleep(50);
        const int n = threadCount();
        stable = n == threadsBefore ? stable + 1 : 0;
        threadsBefore = n;
    }
    const QString server = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    QElapsedTimer t;
    t.start();
    // Both kinds get a 2-second timeout.
    const QString m = failure(sqlServer ? mssql(server, 2) : sybase(server, 2));
    const qint64 ms = t.elapsed();
    // From 1900 ms up to 6000 ms: the failure must wait for the 2 s deadline, less 100 ms of timer
    // slack, and must not linger far past it.
    QVERIFY2(ms >= 1900 && ms < 6000, qPrintable(QString::number(ms)));
    QVERIFY2(m.contains(server), qPrintable(m));
    QVERIFY(!m.contains(kPassword));
    // the abandoned login does not linger: its thread ends once its socket is shut
    for (int i = 0; i < 50 && threadCount() > threadsBefore; ++i)
        QThread::msleep(100);
    // Before this check, the loop above waits up to 50 × 100 ms = 5 s for the count to drop back;
    // the count may end below the settled value but not above it.
    QVERIFY2(
        threadCount() <= threadsBefore,
        qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(threadsBefore)));
}

// QTEST_GUILESS_MAIN gives the test a main function with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestOdbcBackend)
#include "tst_odbc_backend.moc"
