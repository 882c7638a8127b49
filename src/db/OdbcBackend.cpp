#include "db/OdbcBackend.h"

#include "core/Errors.h"
#include "core/ValueText.h"
#include "db/QueryControl.h"
#include "db/SqlTranslator.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#ifndef _WIN32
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
    QString label;          // what messages name: the server (host:port) or the file
    QString odbc;           // the ODBC connection string, password included
    QString password;       // to keep it out of every message
    bool asciiLogin = true; // the login name and password are ASCII
    int loginTimeout;
    int commandTimeout = QueryDeadline::kDefaultSeconds;
    int port = 0; // the server's TCP port (0: a file, or not known)
};

bool isAscii(const QString& value) {
    for (QChar c : value)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

QString scrub(QString text, const QString& password) {
    if (password.size() >= 3)
        text.replace(password, QStringLiteral("***"));
    return text;
}

// Driver and server texts: UTF-8 as the driver gives them, or the bytes of a Chinese server
// that the driver passed on unconverted.
QString messageText(const char* bytes) {
    const QByteArray raw(bytes);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(raw);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    return gb.isValid() ? gb(raw) : QString::fromLatin1(raw);
}

// The severity of a server message, or 0 when the driver does not tell it. FreeTDS hands the
// severity out under SQL Server's driver-specific "message state" field (it files the message's
// severity there, not its state), and refuses a negative buffer length such as SQL_IS_INTEGER.
int severity(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record) {
    constexpr SQLSMALLINT kDiagMessageState = -1150; // SQL_DIAG_SS_MSGSTATE
    SQLINTEGER value = 0;
    const SQLRETURN rc =
        SQLGetDiagField(type, handle, record, kDiagMessageState, &value, sizeof value, nullptr);
    return rc == SQL_SUCCESS && value > 0 && value < 256 ? int(value) : 0;
}

// Diagnostic records of a handle, joined by "; ". A server's message keeps the driver's text
// and gets its message number, severity and SQLSTATE beside it.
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
        QString text = messageText(reinterpret_cast<const char*>(msg)).trimmed();
        if (native > 0) {
            const QString sqlState = QString::fromLatin1(reinterpret_cast<const char*>(state));
            const int level = severity(type, handle, i);
            text +=
                level > 0
                    ? QStringLiteral("（服务器消息 %1，严重级别 %2，SQLSTATE %3）")
                          .arg(native)
                          .arg(level)
                          .arg(sqlState)
                    : QStringLiteral("（服务器消息 %1，SQLSTATE %2）").arg(native).arg(sqlState);
        }
        if (!text.isEmpty() && !parts.contains(text))
            parts.append(text);
    }
    return parts.isEmpty() ? QStringLiteral("未知的 ODBC 错误") : parts.join(QStringLiteral("; "));
}

bool failed(SQLRETURN rc) {
    return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO;
}

// An ODBC value in braces, so that ";" and "}" inside it stay part of it. FreeTDS ends a braced
// value at the first "}" followed by ";" and takes "}}" literally, so nothing is doubled.
QString braced(const QString& value) {
    return QLatin1Char('{') + value + QLatin1Char('}');
}

bool validHost(const QString& host) {
    for (QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('_') || c == QLatin1Char(':') || c == QLatin1Char('\\')))
            return false;
    return !host.isEmpty();
}

// ---- freetds.conf -------------------------------------------------------------------------

// The files FreeTDS reads its server entries from, in its order.
QStringList freeTdsConfFiles() {
    QStringList files;
    const QString conf = qEnvironmentVariable("FREETDSCONF");
    if (!conf.isEmpty())
        files << conf;
    const QString home = qEnvironmentVariable("FREETDS");
    if (!home.isEmpty())
        files << QDir(home).filePath(QStringLiteral("etc/freetds.conf"))
              << QDir(home).filePath(QStringLiteral("freetds.conf"));
    files << QDir::home().filePath(QStringLiteral(".freetds.conf"))
          << QStringLiteral("/etc/freetds/freetds.conf");
    return files;
}

struct ServerEntry {
    QString host;
    int port = 0;
};

// The entry [name] of freetds.conf, if there is one.
bool findServerEntry(const QString& name, ServerEntry* entry) {
    for (const QString& path : freeTdsConfFiles()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool inside = false;
        bool found = false;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
                line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                if (found)
                    break;
                inside =
                    line.mid(1, line.size() - 2).trimmed().compare(name, Qt::CaseInsensitive) == 0;
                found = inside;
                continue;
            }
            if (!inside)
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = line.left(eq).simplified().toLower();
            const QString value = line.mid(eq + 1).trimmed();
            if (key == QLatin1String("host"))
                entry->host = value;
            else if (key == QLatin1String("port"))
                entry->port = value.toInt();
        }
        if (found)
            return true;
    }
    return false;
}

// ---- the connection's sockets -------------------------------------------------------------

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

// The socket the login opened to the server: new since the login began, connected to the
// server's port (any port when it is not known, if there is exactly one such socket).
std::vector<int> loginSockets(const std::set<int>& before, int port) {
    std::vector<int> found;
    for (int fd : socketDescriptors()) {
        if (before.count(fd))
            continue;
        const int peer = peerPort(fd);
        if (peer > 0 && (port <= 0 || peer == port))
            found.push_back(fd);
    }
    if (port <= 0 && found.size() > 1)
        found.clear();
    return found;
}

void shutdownSockets(const std::vector<int>& fds) {
    for (int fd : fds)
        shutdown(fd, SHUT_RDWR);
}
#else
std::set<int> socketDescriptors() {
    return {};
}
void releaseLoginSockets(const std::set<int>&, int) {}
std::vector<int> loginSockets(const std::set<int>&, int) {
    return {};
}
void shutdownSockets(const std::vector<int>&) {}
#endif

// ---- connection ---------------------------------------------------------------------------

bool IsWideLogin(const QString& odbc) {
    return !isAscii(odbc);
}

struct Login {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    bool stopped = false; // the user stopped the statement while it logged in
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQL_ERROR;
    QString state;
    QString message;
    std::string odbc;    // narrow: an ASCII connection string
    std::u16string wide; // wide: one with other characters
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
    // control (may be null): the user's stop also ends a login that waits for the server.
    Connection(const Target& target, QueryControl* control) : m_target(target) {
        auto login = std::make_shared<Login>();
        // The wide form: the driver reads the text as UTF-16 and passes non-ASCII values on
        // in the client character set, not as ISO-8859-1.
        // FreeTDS reads a narrow connection string as ISO-8859-1 and would pass a non-ASCII
        // password on encoded twice: such a string goes through the wide entry.
        if (IsWideLogin(target.odbc))
            login->wide = target.odbc.toStdU16String();
        else
            login->odbc = target.odbc.toStdString();
        if (failed(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &login->env)))
            throw EDatabaseError(QStringLiteral("无法创建 ODBC 环境"));
        SQLSetEnvAttr(login->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
        if (failed(SQLAllocHandle(SQL_HANDLE_DBC, login->env, &login->dbc))) {
            freeHandles(login->env, SQL_NULL_HDBC, false);
            throw EDatabaseError(QStringLiteral("无法创建 ODBC 连接"));
        }
        const auto timeout = static_cast<SQLULEN>(target.loginTimeout + kDriverExtraSeconds);
        SQLSetConnectAttr(login->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout),
                          0);
        SQLSetConnectAttr(login->dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(timeout), 0);

        const std::set<int> socketsBefore = socketDescriptors();
        std::thread([login] {
            const SQLRETURN rc =
                login->wide.empty()
                    ? SQLDriverConnect(
                          login->dbc, nullptr,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(login->odbc.c_str())),
                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)
                    : SQLDriverConnectW(
                          login->dbc, nullptr,
                          reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(login->wide.c_str())),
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

        const AbortActionScope stop(control, [login] {
            {
                std::lock_guard<std::mutex> guard(login->mutex);
                login->stopped = true;
            }
            login->finished.notify_all();
        });
        std::unique_lock<std::mutex> lock(login->mutex);
        const auto done = [&] { return login->done; };
        const auto doneOrStopped = [&] { return login->done || login->stopped; };
        if (!login->finished.wait_for(lock, std::chrono::seconds(target.loginTimeout),
                                      doneOrStopped) ||
            !login->done) {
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
            if (login->stopped)
                throw EQueryCancelled(QStringLiteral("查询已停止"));
            throw EDatabaseError(
                QStringLiteral("无法连接数据库服务器 %1：登录在 %2 秒内没有应答（Connect Timeout）")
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
                throw EDatabaseError(QStringLiteral("连接 %1 所需的 ODBC 驱动没有安装（%2）")
                                         .arg(target.label, message));
            // settings saved before non-ASCII logins were refused
            const QString hint =
                !target.asciiLogin
                    ? QStringLiteral("（登录名或密码中有非 ASCII 字符：驱动以 UTF-8 发送它们，"
                                     "字符集不是 utf8 的服务器认不出；请改用只含 ASCII 字符的"
                                     "登录名和密码）")
                    : QString();
            throw EDatabaseError(
                QStringLiteral("无法连接数据库服务器 %1：%2%3").arg(target.label, message, hint));
        }
        m_connected = true;
        m_sockets = loginSockets(socketsBefore, target.port);
        SQLSetConnectAttr(m_dbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    }

    ~Connection() { freeHandles(m_env, m_dbc, m_connected); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHDBC dbc() const { return m_dbc; }
    const Target& target() const { return m_target; }
    const std::vector<int>& sockets() const { return m_sockets; }
    bool wide() const { return IsWideLogin(m_target.odbc); }

private:
    const Target& m_target;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    std::vector<int> m_sockets;
};

// ---- the server's text --------------------------------------------------------------------

// How the server's text reaches us. FreeTDS converts the character sets it knows (utf8, cp936,
// big5, ...) to UTF-8. It does not know eucgb and gb18030 and passes their bytes on unchanged:
// those are decoded here, and statements are encoded here for them.
class ServerText {
public:
    ServerText() = default;
    explicit ServerText(const QString& charset) : m_charset(charset.trimmed().toLower()) {
        m_gb = m_charset == QLatin1String("eucgb") || m_charset == QLatin1String("gb18030");
    }

    QString decode(const QByteArray& bytes) const {
        if (m_gb) {
            QStringDecoder gb("GB18030");
            const QString text = gb(bytes);
            if (!gb.isValid() || gb.hasError())
                throw EDatabaseError(undecodable());
            return text;
        }
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString text = utf8(bytes);
        if (utf8.hasError())
            throw EDatabaseError(undecodable());
        return text;
    }

    QByteArray encode(const QString& statement) const {
        if (m_gb) {
            QStringEncoder gb("GB18030");
            const QByteArray bytes = gb(statement);
            if (!gb.isValid() || gb.hasError())
                throw EDatabaseError(
                    QStringLiteral("语句中有数据库服务器字符集 %1 无法表示的文字").arg(m_charset));
            return bytes;
        }
        return statement.toUtf8();
    }

    // A statement through the wide entry reaches the server as UTF-8: not for a GB server.
    void checkWide(const QString& statement) const {
        if (!m_gb)
            return;
        for (QChar c : statement)
            if (c.unicode() > 0x7f)
                throw EDatabaseError(
                    QStringLiteral("登录名或密码含非 ASCII 字符时，含中文的语句无法发给字符集为 "
                                   "%1 的数据库服务器；请为统计用的登录设置 ASCII 密码")
                        .arg(m_charset));
    }

private:
    QString undecodable() const {
        if (m_charset.isEmpty())
            return QStringLiteral("数据库服务器没有告知它的字符集，无法解读它发来的文字");
        return QStringLiteral("无法解读数据库服务器字符集 %1 的文字").arg(m_charset);
    }

    QString m_charset;
    bool m_gb = false;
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
    const Target& target() const { return m_conn.target(); }
    [[noreturn]] void fail() const {
        throw EDatabaseError(scrub(diagnostics(SQL_HANDLE_STMT, m_stmt), m_conn.target().password));
    }

private:
    const Connection& m_conn;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

// What a statement runs under: the user's control and the deadline.
struct Run {
    const Statement& stmt;
    QueryControl* control;
    QueryDeadline& deadline;
    bool wide;
    ServerText text;

    // A statement error; after a cancel it is the cancel's answer and ends the query as
    // cancelled; after the deadline, it is the deadline's error.
    [[noreturn]] void fail() const {
        if (control)
            control->throwIfCancelled();
        if (deadline.expired())
            throw EDatabaseError(
                QStringLiteral("数据库服务器 %1 在 %2 秒内没有应答，语句已中止（config.ini "
                               "[sybase] CommandTimeout）")
                    .arg(stmt.target().label)
                    .arg(deadline.seconds()));
        stmt.fail();
    }
    void check(SQLRETURN rc) const {
        if (failed(rc))
            fail();
    }
};

enum class ReadAs { Text, Decimal, Double, Timestamp, Date, Time };

// The driver's type of a time column (SQL_SS_TIME2).
constexpr SQLSMALLINT kSqlTime2 = -154;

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
    case kSqlTime2:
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

QString readText(const Run& run, SQLUSMALLINT col) {
    QByteArray bytes;
    char buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(run.stmt.get(), col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA)
            break;
        run.check(rc);
        if (ind == SQL_NULL_DATA)
            return QString();
        if (rc == SQL_SUCCESS) {
            bytes.append(buf, static_cast<int>(ind));
            break;
        }
        // SQL_SUCCESS_WITH_INFO: the buffer was filled, more follows
        bytes.append(buf, static_cast<int>(sizeof buf - 1));
    }
    QString text = run.text.decode(bytes);
    if (text.isNull())
        text = QLatin1String(""); // an empty value, not NULL
    return text;
}

QString readCell(const Run& run, SQLUSMALLINT col, ReadAs as) {
    SQLLEN ind = 0;
    const SQLHSTMT stmt = run.stmt.get();
    switch (as) {
    case ReadAs::Text:
        return readText(run, col);
    case ReadAs::Decimal: {
        const QString t = readText(run, col);
        return t.isNull() ? t : TrimDecimalText(t);
    }
    case ReadAs::Double: {
        double v = 0;
        run.check(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, sizeof v, &ind));
        return ind == SQL_NULL_DATA ? QString() : PlainDecimalText(v);
    }
    case ReadAs::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts{};
        run.check(SQLGetData(stmt, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day,
                      ts.hour, ts.minute, ts.second);
        return QString::fromLatin1(buf);
    }
    case ReadAs::Date: {
        SQL_DATE_STRUCT d{};
        run.check(SQLGetData(stmt, col, SQL_C_TYPE_DATE, &d, sizeof d, &ind));
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
        return QString::fromLatin1(buf);
    }
    case ReadAs::Time: {
        SQL_TIME_STRUCT t{};
        run.check(SQLGetData(stmt, col, SQL_C_TYPE_TIME, &t, sizeof t, &ind));
        if (ind == SQL_NULL_DATA)
            return QString();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t.hour, t.minute, t.second);
        return QString::fromLatin1(buf);
    }
    }
    return QString();
}

QueryPtr fetchAll(const Run& run, SQLSMALLINT columns) {
    const SQLHSTMT stmt = run.stmt.get();
    QStringList names;
    std::vector<ReadAs> kinds;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        SQLCHAR name[512] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        run.check(
            SQLDescribeCol(stmt, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable));
        if (run.wide) { // the driver manager would convert a narrow name by its own lights
            SQLWCHAR wname[512] = {0};
            SQLSMALLINT wlen = 0;
            run.check(
                SQLDescribeColW(stmt, c, wname, 512, &wlen, &type, &size, &digits, &nullable));
            names.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(wname)));
        } else {
            names.append(run.text.decode(QByteArray(reinterpret_cast<const char*>(name))));
        }
        kinds.push_back(readAs(type));
    }
    auto result = std::make_unique<QueryResult>(names);
    int rows = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        run.check(rc);
        run.deadline.touch();
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c)
            result->appendCell(readCell(run, c, kinds[c - 1]));
        ++rows;
        if (run.control && rows % 1024 == 0) {
            run.control->setRowsFetched(rows);
            run.control->throwIfCancelled();
        }
    }
    if (run.control)
        run.control->setRowsFetched(rows);
    return result;
}

// Sends a batch; returns false when it gave no result at all.
bool execute(const Run& run, const QString& statement) {
    SQLRETURN rc;
    if (run.wide) { // a connection made through the wide entry takes wide statements
        run.text.checkWide(statement);
        std::u16string sql = statement.toStdU16String();
        rc = SQLExecDirectW(run.stmt.get(), reinterpret_cast<SQLWCHAR*>(sql.data()),
                            static_cast<SQLINTEGER>(sql.size()));
    } else {
        QByteArray sql = run.text.encode(statement);
        rc = SQLExecDirect(run.stmt.get(), reinterpret_cast<SQLCHAR*>(sql.data()),
                           static_cast<SQLINTEGER>(sql.size()));
    }
    if (rc == SQL_NO_DATA)
        return false;
    run.check(rc);
    run.deadline.touch();
    return true;
}

// The first result that has columns ("set rowcount" gives none); null when there is none.
QueryPtr firstResult(const Run& run) {
    for (;;) {
        SQLSMALLINT columns = 0;
        run.check(SQLNumResultCols(run.stmt.get(), &columns));
        if (columns > 0)
            return fetchAll(run, columns);
        const SQLRETURN rc = SQLMoreResults(run.stmt.get());
        if (rc == SQL_NO_DATA)
            return nullptr;
        run.check(rc);
        run.deadline.touch();
    }
}

void finish(const Run& run) {
    for (;;) {
        const SQLRETURN rc = SQLMoreResults(run.stmt.get());
        if (rc == SQL_NO_DATA)
            break;
        run.check(rc);
    }
    SQLFreeStmt(run.stmt.get(), SQL_CLOSE);
}

// Session settings that results depend on, for every connection before any statement: weeks
// begin on Sunday (datepart weekday 1), date literals are read year-month-day, no row limit
// is left over.
const char kSessionSettings[] = "set datefirst 7\r\nset dateformat ymd\r\nset rowcount 0\r\n";

// The server's character set, as the server names it ("" when it names none or cannot say).
QString serverCharset(Run& run) {
    const QByteArray ask("select @@client_csname");
    const SQLRETURN rc = SQLExecDirect(
        run.stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(ask.constData())),
        static_cast<SQLINTEGER>(ask.size()));
    if (failed(rc)) {
        if (run.deadline.expired() || (run.control && run.control->cancelled()))
            run.fail();
        SQLFreeStmt(run.stmt.get(), SQL_CLOSE);
        return QString();
    }
    run.deadline.touch();
    QString name;
    if (SQLFetch(run.stmt.get()) == SQL_SUCCESS) {
        char buf[64] = {0};
        SQLLEN ind = 0;
        const SQLRETURN got = SQLGetData(run.stmt.get(), 1, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (!failed(got) && ind != SQL_NULL_DATA)
            name = QString::fromLatin1(buf).trimmed();
    }
    finish(run);
    return name;
}

QueryPtr runStatement(const Connection& conn, const QString& statement, QueryControl* control) {
    Statement stmt(conn);
    // The driver's cancel may be called from another thread while the statement runs.
    SQLHSTMT const handle = stmt.get();
    const std::vector<int> sockets = conn.sockets();
    QueryDeadline deadline(
        conn.target().commandTimeout, [handle] { SQLCancel(handle); },
        [sockets] { shutdownSockets(sockets); });
    // The user's stop takes the deadline's course at once: the driver's cancel, and should the
    // server not answer it, the connection cut.
    const AbortActionScope abort(control, [&deadline] { deadline.stopNow(); });
    Run run{stmt, control, deadline, conn.wide(), ServerText()};
    if (conn.target().dialect == Dialect::Sybase) {
        execute(run, QLatin1String(kSessionSettings));
        finish(run);
        run.text = ServerText(serverCharset(run));
    }
    if (!execute(run, statement))
        return std::make_unique<QueryResult>();
    QueryPtr result = firstResult(run);
    return result ? std::move(result) : std::make_unique<QueryResult>();
}

int positiveSeconds(const QHash<QString, QString>& c, const char* key, int fallback) {
    bool ok = false;
    const int t = c.value(QLatin1String(key)).trimmed().toInt(&ok);
    return ok && t > 0 ? t : fallback;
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

// A plain name (no port, no brackets): perhaps a server entry of freetds.conf.
bool plainName(const QString& dataSource) {
    for (QChar c : dataSource)
        if (c == QLatin1Char(':') || c == QLatin1Char(',') || c == QLatin1Char('[') ||
            c == QLatin1Char('\\'))
            return false;
    return true;
}

Target serverTarget(const QHash<QString, QString>& c, Dialect dialect) {
    const bool sybase = dialect == Dialect::Sybase;
    const QString dataSource = c.value(QStringLiteral("data source")).trimmed();
    if (dataSource.isEmpty())
        throw EDatabaseError(
            QStringLiteral("未设置数据库服务器：数据源为空（config.ini，DataSource）"));
    ServerAddress address;
    QString error;
    if (!ParseServerAddress(dataSource, sybase ? 5000 : 1433, &address, &error))
        throw EDatabaseError(error);
    Target t;
    t.dialect = dialect;
    t.password = c.value(QStringLiteral("password"));
    t.loginTimeout = positiveSeconds(c, "connect timeout", kDefaultLoginTimeout);
    t.commandTimeout = positiveSeconds(c, "command timeout", QueryDeadline::kDefaultSeconds);
    const QString user = c.value(QStringLiteral("user id"));
    t.asciiLogin = isAscii(user) && isAscii(t.password);
    const QString problem = UnsendableLoginValue(t.password);
    if (!problem.isEmpty() || !UnsendableLoginValue(user).isEmpty())
        throw EDatabaseError(problem.isEmpty() ? UnsendableLoginValue(user) : problem);
    ServerEntry entry;
    QString s = QStringLiteral("Driver={FreeTDS};");
    if (plainName(dataSource) && findServerEntry(dataSource, &entry)) {
        // a server entry of freetds.conf, as IT staff configure FreeTDS
        t.port = entry.port;
        t.label = entry.host.isEmpty() || entry.port <= 0
                      ? dataSource
                      : QStringLiteral("%1 (%2:%3)").arg(dataSource, entry.host).arg(entry.port);
        s += QStringLiteral("Servername=") + dataSource;
    } else {
        t.label = address.host.contains(QLatin1Char(':'))
                      ? QStringLiteral("[%1]:%2").arg(address.host).arg(address.port)
                      : QStringLiteral("%1:%2").arg(address.host).arg(address.port);
        t.port = address.port;
        s += QStringLiteral("Server=") + address.host + QStringLiteral(";Port=") +
             QString::number(address.port);
    }
    s += sybase ? QStringLiteral(";TDS_Version=5.0") : QStringLiteral(";TDS_Version=7.4");
    s += QStringLiteral(";ClientCharset=UTF-8");
    const QString database = c.value(QStringLiteral("initial catalog"));
    if (!sybase && !database.isEmpty())
        s += QStringLiteral(";Database=") + braced(database);
    s += QStringLiteral(";UID=") + braced(user);
    s += QStringLiteral(";PWD=") + braced(t.password) + QLatin1Char(';');
    t.odbc = s;
    return t;
}

Target accessTarget(const QHash<QString, QString>& c, const QString& provider) {
    const QString file = c.value(QStringLiteral("data source")).trimmed();
    const QString driver = accessDriver();
    if (driver.isEmpty())
        throw EDatabaseError(QStringLiteral("提供者 %1 需要 MDBTools ODBC 驱动，但它没有安装"
                                            "（Debian 软件包 odbc-mdbtools）")
                                 .arg(provider));
    if (file.isEmpty())
        throw EDatabaseError(QStringLiteral("提供者 %1 没有设置数据库文件").arg(provider));
    Target t;
    t.dialect = Dialect::Access;
    t.label = file;
    t.password = c.value(QStringLiteral("jet oledb:database password"));
    t.loginTimeout = positiveSeconds(c, "connect timeout", kDefaultLoginTimeout);
    t.commandTimeout = positiveSeconds(c, "command timeout", QueryDeadline::kDefaultSeconds);
    t.odbc = QStringLiteral("Driver=") + braced(driver) + QStringLiteral(";DBQ=") + braced(file) +
             QLatin1Char(';');
    return t;
}

} // namespace

QString UnsavablePassword(const QString& password) {
    const QString problem = UnsendableLoginValue(password);
    if (!problem.isEmpty())
        return problem;
    if (!isAscii(password))
        return QStringLiteral("密码中不能有非 ASCII 字符（如中文）：数据库驱动 FreeTDS 以 UTF-8 "
                              "发送密码，字符集不是 utf8 的服务器（cp936、eucgb、gb18030、big5 "
                              "等）认不出它。请为统计用的登录设置只含 ASCII 字符的密码");
    return QString();
}

QString UnsavableLoginName(const QString& userId) {
    const QString problem = UnsendableLoginValue(userId);
    if (!problem.isEmpty())
        return problem;
    if (!isAscii(userId))
        return QStringLiteral("登录名中不能有非 ASCII 字符（如中文）：数据库驱动 FreeTDS 以 UTF-8 "
                              "发送登录名，字符集不是 utf8 的服务器认不出它。请使用只含 ASCII "
                              "字符的登录名");
    return QString();
}

QString UnsendableLoginValue(const QString& value) {
    if (value.contains(QLatin1String("};")))
        return QStringLiteral("密码或登录名中不能有“};”：数据库驱动 FreeTDS 无法传送它，请换一个");
    return QString();
}

bool ParseServerAddress(const QString& dataSource, int defaultPort, ServerAddress* address,
                        QString* error) {
    const QString ds = dataSource.trimmed();
    QString host = ds;
    QString port;
    if (ds.startsWith(QLatin1Char('['))) { // [v6 address]:port
        const int close = ds.indexOf(QLatin1Char(']'));
        if (close < 0) {
            *error = QStringLiteral("服务器地址“%1”无效").arg(ds);
            return false;
        }
        host = ds.mid(1, close - 1);
        const QString rest = ds.mid(close + 1).trimmed();
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')) && !rest.startsWith(QLatin1Char(','))) {
                *error = QStringLiteral("服务器地址“%1”无效").arg(ds);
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
        *error = ds.isEmpty() ? QStringLiteral("未设置数据库服务器：数据源为空")
                              : QStringLiteral("服务器地址“%1”中没有服务器名").arg(ds);
        return false;
    }
    if (!validHost(host)) {
        *error = QStringLiteral("服务器名“%1”无效").arg(host);
        return false;
    }
    int p = defaultPort;
    if (!port.isNull()) {
        bool ok = false;
        p = port.trimmed().toInt(&ok);
        if (!ok || p <= 0 || p > 65535) {
            *error = QStringLiteral("服务器地址“%2”中的端口“%1”无效").arg(port.trimmed(), ds);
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
        throw EDatabaseError(QStringLiteral("连接字符串没有指定提供者：尚未设置数据库"));
    } else if (provider.compare(QLatin1String("Sybase.ASEOLEDBProvider"), Qt::CaseInsensitive) ==
               0) {
        target = serverTarget(connection, Dialect::Sybase);
    } else if (provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)) {
        target = serverTarget(connection, Dialect::SqlServer);
    } else if (provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive) ||
               provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive)) {
        target = accessTarget(connection, provider);
    } else {
        throw EDatabaseError(QStringLiteral("未知的提供者“%1”：请使用 Sybase.ASEOLEDBProvider、"
                                            "SQLOLEDB.1 或 Microsoft.ACE.OLEDB.12.0")
                                 .arg(provider));
    }
    QString offending;
    if (!IsReadOnlyBatch(statement, &offending))
        throw EDatabaseError(QStringLiteral("只向图书馆数据库发送读取数据的语句；已拒绝：%1")
                                 .arg(offending.left(200)));
    Connection conn(target, control);
    if (control)
        control->throwIfCancelled();
    return runStatement(conn, statement, control);
}
