#include "db/OdbcBackend.h"

#include "core/Errors.h"
#include "core/ValueText.h"
#include "db/QueryControl.h"
#include "db/SqlTranslator.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <sql.h>
#include <sqlext.h>

#ifndef _WIN32
#include <QDir>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int kDefaultLoginTimeout = 15;
// The login deadline is ours: the driver is given a longer one. FreeTDS, when its own login
// timeout strikes over TDS 5.0, tries to cancel and then waits for ever for an answer that
// nothing reads. Before that, while it still waits on the socket, shutting the socket down
// makes it fail at once and return.
constexpr int kDriverExtraSeconds = 30;
// How long the login may take to return after its socket was shut down.
constexpr int kReleaseSeconds = 3;

enum class Dialect { Sybase, SqlServer, Access };

struct Target {
    Dialect dialect;
    QString label;    // what messages name: the server (host:port) or the file
    std::string odbc; // the ODBC connection string, password included
    QString password; // to keep it out of every message
    int loginTimeout;
    int port = 0; // the server's TCP port (0: a file)
};

QString scrub(QString text, const QString& password) {
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

// Diagnostic records of a handle: "[FreeTDS][SQL Server]Unable to connect ..." joined by "; ".
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* firstState = nullptr) {
    QStringList parts;
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        SQLCHAR state[6] = {0};
        SQLCHAR msg[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, msg, sizeof msg, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        if (i == 1 && firstState)
            *firstState = QString::fromLatin1(reinterpret_cast<const char*>(state));
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(msg)).trimmed();
        if (!text.isEmpty() && !parts.contains(text))
            parts.append(text);
    }
    return parts.isEmpty() ? QStringLiteral("unknown ODBC error")
                           : parts.join(QStringLiteral("; "));
}

bool failed(SQLRETURN rc) {
    return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO;
}

// An ODBC value in braces, so that ";" and "}" inside it stay part of it.
std::string braced(const QString& value) {
    std::string v = value.toStdString();
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

bool validHost(const QString& host) {
    for (QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char('\\')))
            return false;
    return !host.isEmpty();
}

// ---- releasing a login that never ends --------------------------------------------------

#ifndef _WIN32
std::set<int> socketDescriptors() {
    std::set<int> fds;
    const QDir proc(QStringLiteral("/proc/self/fd"));
    QStringList names;
    if (proc.exists())
        names = proc.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    if (!names.isEmpty()) {
        for (const QString& n : names) {
            bool ok = false;
            const int fd = n.toInt(&ok);
            struct stat st;
            if (ok && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
                fds.insert(fd);
        }
        return fds;
    }
    for (int fd = 0; fd < 4096; ++fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode))
            fds.insert(fd);
    }
    return fds;
}

constexpr int kNotConnected = -2;

int peerPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return errno == ENOTCONN ? kNotConnected : -1;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return -1;
}

// Shuts down the sockets that appeared since the login began and lead to the server's port
// (or are still connecting): the driver's wait then ends, the login fails and returns.
void releaseLoginSockets(const std::set<int>& before, int port) {
    for (int fd : socketDescriptors()) {
        if (before.count(fd))
            continue;
        const int peer = peerPort(fd);
        if (peer == kNotConnected || (port > 0 && peer == port))
            shutdown(fd, SHUT_RDWR);
    }
}
#else
std::set<int> socketDescriptors() {
    return {};
}
void releaseLoginSockets(const std::set<int>&, int) {}
#endif

// ---- connection ---------------------------------------------------------------------------

struct Login {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQL_ERROR;
    QString state;
    QString message;
    std::string odbc;
};

void freeHandles(SQLHENV env, SQLHDBC dbc, bool connected) {
    if (dbc != SQL_NULL_HDBC) {
        if (connected)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

class Connection {
public:
    explicit Connection(const Target& target) : m_target(target) {
        auto login = std::make_shared<Login>();
        login->odbc = target.odbc;
        if (failed(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &login->env)))
            throw EDatabaseError(QStringLiteral("The ODBC environment cannot be created"));
        SQLSetEnvAttr(login->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
        if (failed(SQLAllocHandle(SQL_HANDLE_DBC, login->env, &login->dbc))) {
            freeHandles(login->env, SQL_NULL_HDBC, false);
            throw EDatabaseError(QStringLiteral("The ODBC connection cannot be created"));
        }
        const auto timeout = static_cast<SQLULEN>(target.loginTimeout + kDriverExtraSeconds);
        SQLSetConnectAttr(login->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout),
                          0);
        SQLSetConnectAttr(login->dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(timeout), 0);

        const std::set<int> socketsBefore = socketDescriptors();
        std::thread([login] {
            const SQLRETURN rc =
                SQLDriverConnect(login->dbc, nullptr,
                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(login->odbc.c_str())),
                                 SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
            QString state;
            QString message;
            if (failed(rc))
                message = diagnostics(SQL_HANDLE_DBC, login->dbc, &state);
            std::unique_lock<std::mutex> lock(login->mutex);
            login->rc = rc;
            login->state = state;
            login->message = message;
            login->done = true;
            if (login->abandoned) { // nobody waits any more: clean up here
                const SQLHENV env = login->env;
                const SQLHDBC dbc = login->dbc;
                login->env = SQL_NULL_HENV;
                login->dbc = SQL_NULL_HDBC;
                lock.unlock();
                freeHandles(env, dbc, !failed(rc));
                return;
            }
            login->finished.notify_all();
        }).detach();

        std::unique_lock<std::mutex> lock(login->mutex);
        const auto done = [&] { return login->done; };
        if (!login->finished.wait_for(lock, std::chrono::seconds(target.loginTimeout), done)) {
            lock.unlock();
            releaseLoginSockets(socketsBefore, target.port);
            lock.lock();
            if (login->finished.wait_for(lock, std::chrono::seconds(kReleaseSeconds), done)) {
                freeHandles(login->env, login->dbc, !failed(login->rc));
                login->env = SQL_NULL_HENV;
                login->dbc = SQL_NULL_HDBC;
            } else {
                login->abandoned = true; // the login thread cleans up if it ever returns
            }
            throw EDatabaseError(
                QStringLiteral("Cannot connect to the database server %1: no answer to the login "
                               "within %2 seconds (Connect Timeout)")
                    .arg(target.label)
                    .arg(target.loginTimeout));
        }
        m_env = login->env;
        m_dbc = login->dbc;
        login->env = SQL_NULL_HENV;
        login->dbc = SQL_NULL_HDBC;
        if (failed(login->rc)) {
            const QString state = login->state;
            const QString message = scrub(login->message, target.password);
            lock.unlock();
            freeHandles(m_env, m_dbc, false);
            m_env = SQL_NULL_HENV;
            m_dbc = SQL_NULL_HDBC;
            if (state == QLatin1String("IM002"))
                throw EDatabaseError(QStringLiteral("The ODBC driver for %1 is not installed (%2)")
                                         .arg(target.label, message));
            throw EDatabaseError(QStringLiteral("Cannot connect to the database server %1: %2")
                                     .arg(target.label, message));
        }
        m_connected = true;
        SQLSetConnectAttr(m_dbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    }

    ~Connection() { freeHandles(m_env, m_dbc, m_connected); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHDBC dbc() const { return m_dbc; }
    const Target& target() const { return m_target; }

private:
    const Target& m_target;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
};

// ---- statement ----------------------------------------------------------------------------

class Statement {
public:
    explicit Statement(const Connection& conn) : m_conn(conn) {
        if (failed(SQLAllocHandle(SQL_HANDLE_STMT, conn.dbc(), &m_stmt)))
            throw EDatabaseError(
                scrub(diagnostics(SQL_HANDLE_DBC, conn.dbc()), conn.target().password));
    }
    ~Statement() {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT get() const { return m_stmt; }
    [[noreturn]] void fail() const {
        throw EDatabaseError(scrub(diagnostics(SQL_HANDLE_STMT, m_stmt), m_conn.target().password));
    }

private:
    const Connection& m_conn;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

enum class ReadAs { Text, Decimal, Double, Timestamp, Date, Time };

ReadAs readAs(SQLSMALLINT type) {
    switch (type) {
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ReadAs::Timestamp;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ReadAs::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ReadAs::Time;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL:
        return ReadAs::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return ReadAs::Decimal;
    default:
        return ReadAs::Text;
    }
}

QString readText(const Statement& stmt, SQLUSMALLINT col) {
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt.get(), col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA)
            break;
        if (failed(rc))
            stmt.fail();
        if (ind == SQL_NULL_DATA)
            return QString();
        if (rc == SQL_SUCCESS) {
            bytes.append(buf, static_cast<int>(ind));
            break;
        }
        // SQL_SUCCESS_WITH_INFO: the buffer was filled, more follows
        bytes.append(buf, static_cast<int>(sizeof buf - 1));
    }
    return QString::fromUtf8(bytes);
}

QString readCell(const Statement& stmt, SQLUSMALLINT col, ReadAs as) {
    SQLLEN ind = 0;
    switch (as) {
    case ReadAs::Text:
        return readText(stmt, col);
    case ReadAs::Decimal: {
        const QString t = readText(stmt, col);
        return t.isNull() ? t : TrimDecimalText(t);
    }
    case ReadAs::Double: {
        double v = 0;
        if (failed(SQLGetData(stmt.get(), col, SQL_C_DOUBLE, &v, sizeof v, &ind)))
            stmt.fail();
        return ind == SQL_NULL_DATA ? QString() : PlainDecimalText(v);
    }
    case ReadAs::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (failed(SQLGetData(stmt.get(), col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind)))
            stmt.fail();
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day,
                      ts.hour, ts.minute, ts.second);
        return QString::fromLatin1(buf);
    }
    case ReadAs::Date: {
        SQL_DATE_STRUCT d{};
        if (failed(SQLGetData(stmt.get(), col, SQL_C_TYPE_DATE, &d, sizeof d, &ind)))
            stmt.fail();
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
        return QString::fromLatin1(buf);
    }
    case ReadAs::Time: {
        SQL_TIME_STRUCT t{};
        if (failed(SQLGetData(stmt.get(), col, SQL_C_TYPE_TIME, &t, sizeof t, &ind)))
            stmt.fail();
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        return QString::fromLatin1(buf);
    }
    }
    return QString();
}

// A statement error; after a cancel it is the cancel's answer and ends the query as cancelled.
[[noreturn]] void failStatement(const Statement& stmt, const QueryControl* control) {
    if (control)
        control->throwIfCancelled();
    stmt.fail();
}

QueryPtr fetchAll(const Statement& stmt, SQLSMALLINT columns, QueryControl* control) {
    QStringList names;
    std::vector<ReadAs> kinds;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (failed(SQLDescribeCol(stmt.get(), c, name, sizeof name, &nameLen, &type, &size, &digits,
                                  &nullable)))
            stmt.fail();
        names.append(QString::fromUtf8(reinterpret_cast<const char*>(name)));
        kinds.push_back(readAs(type));
    }
    auto result = std::make_unique<QueryResult>(names);
    int rows = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        if (failed(rc))
            failStatement(stmt, control);
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
            result->appendCell(readCell(stmt, c, kinds[c - 1]));
        ++rows;
        if (control && rows % 1024 == 0) {
            control->setRowsFetched(rows);
            control->throwIfCancelled();
        }
    }
    if (control)
        control->setRowsFetched(rows);
    return result;
}

QueryPtr run(const Connection& conn, const QString& statement, QueryControl* control) {
    Statement stmt(conn);
    // The driver's cancel may be called from another thread while the statement runs.
    SQLHSTMT const handle = stmt.get();
    const AbortActionScope abort(control, [handle] { SQLCancel(handle); });
    const QByteArray sql = statement.toUtf8();
    SQLRETURN rc =
        SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())),
                      static_cast<SQLINTEGER>(sql.size()));
    if (rc == SQL_NO_DATA)
        return std::make_unique<QueryResult>();
    if (failed(rc))
        failStatement(stmt, control);
    for (;;) { // the first result that has columns ("set rowcount" gives none)
        SQLSMALLINT columns = 0;
        if (failed(SQLNumResultCols(stmt.get(), &columns)))
            failStatement(stmt, control);
        if (columns > 0)
            return fetchAll(stmt, columns, control);
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA)
            return std::make_unique<QueryResult>();
        if (failed(rc))
            failStatement(stmt, control);
    }
}

int loginTimeout(const QHash<QString, QString>& c) {
    bool ok = false;
    const int t = c.value(QStringLiteral("connect timeout")).trimmed().toInt(&ok);
    return ok && t > 0 ? t : kDefaultLoginTimeout;
}

QString accessDriver() {
    SQLHENV env = SQL_NULL_HENV;
    if (failed(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return QString();
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    QString found;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR desc[256] = {0};
        SQLCHAR attrs[1024] = {0};
        SQLSMALLINT descLen = 0, attrLen = 0;
        const SQLRETURN rc =
            SQLDrivers(env, direction, desc, sizeof desc, &descLen, attrs, sizeof attrs, &attrLen);
        if (failed(rc))
            break;
        direction = SQL_FETCH_NEXT;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(desc));
        if (name.contains(QLatin1String("mdbtools"), Qt::CaseInsensitive)) {
            found = name;
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

Target serverTarget(const QHash<QString, QString>& c, Dialect dialect) {
    const bool sybase = dialect == Dialect::Sybase;
    const QString dataSource = c.value(QStringLiteral("data source")).trimmed();
    if (dataSource.isEmpty())
        throw EDatabaseError(
            QStringLiteral("No database server is set: the data source is empty (config.ini, "
                           "DataSource)"));
    ServerAddress address;
    QString error;
    if (!ParseServerAddress(dataSource, sybase ? 5000 : 1433, &address, &error))
        throw EDatabaseError(error);
    Target t;
    t.dialect = dialect;
    t.label = address.host.contains(QLatin1Char(':'))
                  ? QStringLiteral("[%1]:%2").arg(address.host).arg(address.port)
                  : QStringLiteral("%1:%2").arg(address.host).arg(address.port);
    t.password = c.value(QStringLiteral("password"));
    t.loginTimeout = loginTimeout(c);
    t.port = address.port;
    std::string s = "Driver={FreeTDS};Server=" + address.host.toStdString() +
                    ";Port=" + std::to_string(address.port) +
                    (sybase ? ";TDS_Version=5.0" : ";TDS_Version=7.4") + ";ClientCharset=UTF-8";
    const QString database = c.value(QStringLiteral("initial catalog"));
    if (!sybase && !database.isEmpty())
        s += ";Database=" + braced(database);
    s += ";UID=" + braced(c.value(QStringLiteral("user id")));
    s += ";PWD=" + braced(t.password) + ";";
    t.odbc = s;
    return t;
}

Target accessTarget(const QHash<QString, QString>& c, const QString& provider) {
    const QString file = c.value(QStringLiteral("data source")).trimmed();
    const QString driver = accessDriver();
    if (driver.isEmpty())
        throw EDatabaseError(
            QStringLiteral("The provider %1 needs the MDBTools ODBC driver, which is not "
                           "installed (Debian package odbc-mdbtools)")
                .arg(provider));
    if (file.isEmpty())
        throw EDatabaseError(
            QStringLiteral("No database file is set for the provider %1").arg(provider));
    Target t;
    t.dialect = Dialect::Access;
    t.label = file;
    t.password = c.value(QStringLiteral("jet oledb:database password"));
    t.loginTimeout = loginTimeout(c);
    t.odbc = "Driver=" + braced(driver) + ";DBQ=" + braced(file) + ";";
    return t;
}

} // namespace

bool ParseServerAddress(const QString& dataSource, int defaultPort, ServerAddress* address,
                        QString* error) {
    const QString ds = dataSource.trimmed();
    QString host = ds;
    QString port;
    if (ds.startsWith(QLatin1Char('['))) { // [v6 address]:port
        const int close = ds.indexOf(QLatin1Char(']'));
        if (close < 0) {
            *error = QStringLiteral("Invalid server address '%1'").arg(ds);
            return false;
        }
        host = ds.mid(1, close - 1);
        const QString rest = ds.mid(close + 1).trimmed();
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')) && !rest.startsWith(QLatin1Char(','))) {
                *error = QStringLiteral("Invalid server address '%1'").arg(ds);
                return false;
            }
            port = rest.mid(1);
        }
    } else if (ds.contains(QLatin1Char(','))) {
        const int at = ds.lastIndexOf(QLatin1Char(','));
        host = ds.left(at).trimmed();
        port = ds.mid(at + 1);
    } else if (ds.count(QLatin1Char(':')) == 1) {
        const int at = ds.indexOf(QLatin1Char(':'));
        host = ds.left(at).trimmed();
        port = ds.mid(at + 1);
    }
    if (host.isEmpty()) {
        *error = QStringLiteral("No database server is set: the data source is empty");
        return false;
    }
    if (!validHost(host)) {
        *error = QStringLiteral("Invalid server name '%1'").arg(host);
        return false;
    }
    int p = defaultPort;
    if (!port.isNull()) {
        bool ok = false;
        p = port.trimmed().toInt(&ok);
        if (!ok || p <= 0 || p > 65535) {
            *error = QStringLiteral("Invalid port '%1' in the server address '%2'")
                         .arg(port.trimmed(), ds);
            return false;
        }
    }
    address->host = host;
    address->port = p;
    return true;
}

QueryPtr ExecuteOnOdbc(const QHash<QString, QString>& connection, const QString& statement,
                       QueryControl* control) {
    const QString provider = connection.value(QStringLiteral("provider")).trimmed();
    Target target;
    if (provider.isEmpty()) {
        throw EDatabaseError(
            QStringLiteral("The connection string names no provider: no database is set"));
    } else if (provider.compare(QLatin1String("Sybase.ASEOLEDBProvider"), Qt::CaseInsensitive) ==
               0) {
        target = serverTarget(connection, Dialect::Sybase);
    } else if (provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)) {
        target = serverTarget(connection, Dialect::SqlServer);
    } else if (provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive) ||
               provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive)) {
        target = accessTarget(connection, provider);
    } else {
        throw EDatabaseError(QStringLiteral("Unknown provider '%1': use Sybase.ASEOLEDBProvider, "
                                            "SQLOLEDB.1 or Microsoft.ACE.OLEDB.12.0")
                                 .arg(provider));
    }
    QString offending;
    if (!IsReadOnlyBatch(statement, &offending))
        throw EDatabaseError(QStringLiteral("Only reading statements are sent to the library "
                                            "database; refused: %1")
                                 .arg(offending.left(200)));
    Connection conn(target);
    if (control)
        control->throwIfCancelled();
    return run(conn, statement, control);
}
