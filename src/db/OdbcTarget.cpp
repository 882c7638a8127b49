/*
 * Turns the connection settings, a hash looked up by lowercase keys, into an OdbcTarget: the ODBC
 * connection string, a label for messages, the port to look for, the timeouts and the password.
 * The provider picks Sybase ASE or SQL Server through FreeTDS, or an Access file through the
 * MDBTools driver. For a server, the data source is either a section name in freetds.conf (sent as
 * Servername) or a host with an optional port (sent as Server and Port). Login values FreeTDS
 * cannot send are refused here. The same checks also serve before a password or login name is
 * saved.
 */
#include "db/OdbcTarget.h"

#include "core/Errors.h"
#include "db/QueryControl.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

namespace {

// Seconds, used when "connect timeout" is missing or not a positive number.
constexpr int kDefaultLoginTimeout = 15;

bool failed(SQLRETURN rc) {
    return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO;
}

// An ODBC value in braces, so that ";" and "}" inside it stay part of it. FreeTDS ends a braced
// value at the first "}" followed by ";" and takes "}}" literally, so nothing is doubled.
QString braced(const QString& value) {
    // Example: a;b becomes {a;b}. Only "};" ends a value early, and UnsendableLoginValue refuses
    // that for the login values.
    return QLatin1Char('{') + value + QLatin1Char('}');
}

// Spaces, ";", "=" and braces are refused, which keeps an unbraced host from breaking the
// connection string. An empty host is refused as well.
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
        // Lines starting with ";" or "#" are skipped. Section names compare without case, and keys
        // are normalised, so "Host = db1" gives key "host" and value "db1".
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
                line.startsWith(QLatin1Char('#')))
                continue;
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                // Only the first matching section of a file is read; the next section header ends
                // it.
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
        // A file whose section lacks host and port still counts as found, and later files are then
        // not read.
        if (found)
            return true;
    }
    return false;
}

int positiveSeconds(const QHash<QString, QString>& c, const char* key, int fallback) {
    bool ok = false;
    const int t = c.value(QLatin1String(key)).trimmed().toInt(&ok);
    // "30" gives 30, while "0", "-5", "abc" or a missing key give the fallback.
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
        // The first installed driver whose description contains "mdbtools", in any case, is used.
        // The loop ends when SQLDrivers stops succeeding at the end of the list.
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
    // "db1,5000", "db1:5000", "[::1]" and names with a backslash count as addresses. Any other
    // name is looked up as a freetds.conf section, and ordinary address parsing is used when none
    // exists.
    for (QChar c : dataSource)
        if (c == QLatin1Char(':') || c == QLatin1Char(',') || c == QLatin1Char('[') ||
            c == QLatin1Char('\\'))
            return false;
    return true;
}

OdbcTarget serverTarget(const QHash<QString, QString>& c, OdbcDialect dialect) {
    const bool sybase = dialect == OdbcDialect::Sybase;
    const QString dataSource = c.value(QStringLiteral("data source")).trimmed();
    if (dataSource.isEmpty())
        throw EDatabaseError(
            QStringLiteral("未设置数据库服务器：数据源为空（config.ini，DataSource）"));
    ServerAddress address;
    QString error;
    // This runs even for freetds.conf names, so a data source whose host fails validHost is
    // refused before the file is read. The default port is 5000 for Sybase and 1433 for SQL
    // Server.
    if (!ParseServerAddress(dataSource, sybase ? 5000 : 1433, &address, &error))
        throw EDatabaseError(error);
    OdbcTarget t;
    t.dialect = dialect;
    t.password = c.value(QStringLiteral("password"));
    t.loginTimeout = positiveSeconds(c, "connect timeout", kDefaultLoginTimeout);
    t.commandTimeout = positiveSeconds(c, "command timeout", QueryDeadline::kDefaultSeconds);
    const QString user = c.value(QStringLiteral("user id"));
    // This only decides whether a failed login's message adds the hint about non-ASCII login
    // values.
    t.asciiLogin = IsAsciiText(user) && IsAsciiText(t.password);
    const QString problem = UnsendableLoginValue(t.password);
    // When both values are bad, the password's problem is reported.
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
        // The name needs no braces: it passed validHost during ParseServerAddress, so it holds no
        // ";".
        s += QStringLiteral("Servername=") + dataSource;
    } else {
        // An IPv6 host is bracketed, as in "[::1]:1433", while a plain one reads "db1:5000".
        t.label = address.host.contains(QLatin1Char(':'))
                      ? QStringLiteral("[%1]:%2").arg(address.host).arg(address.port)
                      : QStringLiteral("%1:%2").arg(address.host).arg(address.port);
        t.port = address.port;
        s += QStringLiteral("Server=") + address.host + QStringLiteral(";Port=") +
             QString::number(address.port);
    }
    // ClientCharset=UTF-8 makes the driver exchange text with the program as UTF-8, whatever the
    // server's character set.
    s += sybase ? QStringLiteral(";TDS_Version=5.0") : QStringLiteral(";TDS_Version=7.4");
    s += QStringLiteral(";ClientCharset=UTF-8");
    const QString database = c.value(QStringLiteral("initial catalog"));
    // Only SQL Server gets an initial database here; for Sybase, "initial catalog" is not put into
    // the string.
    if (!sybase && !database.isEmpty())
        s += QStringLiteral(";Database=") + braced(database);
    s += QStringLiteral(";UID=") + braced(user);
    s += QStringLiteral(";PWD=") + braced(t.password) + QLatin1Char(';');
    t.odbc = s;
    return t;
}

OdbcTarget accessTarget(const QHash<QString, QString>& c, const QString& provider) {
    const QString file = c.value(QStringLiteral("data source")).trimmed();
    const QString driver = accessDriver();
    // The driver is checked before the file, so a missing driver is reported even when no file is
    // set.
    if (driver.isEmpty())
        throw EDatabaseError(QStringLiteral("提供者 %1 需要 MDBTools ODBC 驱动，但它没有安装"
                                            "（Debian 软件包 odbc-mdbtools）")
                                 .arg(provider));
    if (file.isEmpty())
        throw EDatabaseError(QStringLiteral("提供者 %1 没有设置数据库文件").arg(provider));
    OdbcTarget t;
    t.dialect = OdbcDialect::Access;
    t.label = file;
    t.password = c.value(QStringLiteral("jet oledb:database password"));
    t.loginTimeout = positiveSeconds(c, "connect timeout", kDefaultLoginTimeout);
    t.commandTimeout = positiveSeconds(c, "command timeout", QueryDeadline::kDefaultSeconds);
    // Unlike a server target, port stays unset and asciiLogin stays at its default.
    t.odbc = QStringLiteral("Driver=") + braced(driver) + QStringLiteral(";DBQ=") + braced(file) +
             QLatin1Char(';');
    return t;
}

} // namespace

// Each UTF-16 code unit above 0x7f fails the test, so characters outside the BMP fail through
// their surrogates too.
bool IsAsciiText(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

bool OdbcTarget::wide() const {
    // Any non-ASCII character anywhere in the string, such as in a database name or file path,
    // sends the login through SQLDriverConnectW.
    return !IsAsciiText(odbc);
}

OdbcTarget MakeOdbcTarget(const QHash<QString, QString>& connection) {
    const QString provider = connection.value(QStringLiteral("provider")).trimmed();
    OdbcTarget target;
    if (provider.isEmpty()) {
        // The Sybase provider must match in full, ignoring case. The others match by prefix, so
        // "SQLOLEDB.1" and "Microsoft.ACE.OLEDB.12.0" are accepted.
        throw EDatabaseError(QStringLiteral("连接字符串没有指定提供者：尚未设置数据库"));
    } else if (provider.compare(QLatin1String("Sybase.ASEOLEDBProvider"), Qt::CaseInsensitive) ==
               0) {
        target = serverTarget(connection, OdbcDialect::Sybase);
    } else if (provider.startsWith(QLatin1String("SQLOLEDB"), Qt::CaseInsensitive)) {
        target = serverTarget(connection, OdbcDialect::SqlServer);
    } else if (provider.startsWith(QLatin1String("Microsoft.ACE.OLEDB"), Qt::CaseInsensitive) ||
               provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive)) {
        target = accessTarget(connection, provider);
    } else {
        throw EDatabaseError(QStringLiteral("未知的提供者“%1”：请使用 Sybase.ASEOLEDBProvider、"
                                            "SQLOLEDB.1 或 Microsoft.ACE.OLEDB.12.0")
                                 .arg(provider));
    }
    return target;
}

QString UnsavablePassword(const QString& password) {
    const QString problem = UnsendableLoginValue(password);
    if (!problem.isEmpty())
        return problem;
    // The "};" check comes first, so a value with both problems reports that one.
    if (!IsAsciiText(password))
        return QStringLiteral("密码中不能有非 ASCII 字符（如中文）：数据库驱动 FreeTDS 以 UTF-8 "
                              "发送密码，字符集不是 utf8 的服务器（cp936、eucgb、gb18030、big5 "
                              "等）认不出它。请为统计用的登录设置只含 ASCII 字符的密码");
    return QString();
}

QString UnsavableLoginName(const QString& userId) {
    const QString problem = UnsendableLoginValue(userId);
    if (!problem.isEmpty())
        return problem;
    if (!IsAsciiText(userId))
        return QStringLiteral("登录名中不能有非 ASCII 字符（如中文）：数据库驱动 FreeTDS 以 UTF-8 "
                              "发送登录名，字符集不是 utf8 的服务器认不出它。请使用只含 ASCII "
                              "字符的登录名");
    return QString();
}

QString UnsendableLoginValue(const QString& value) {
    // Inside a braced value FreeTDS ends the value at "};", so the rest of the value would be read
    // as further keys.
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
        // "[]" leaves the host empty, which is refused below.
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
    // The port stays null only when no separator was found, and only then does the default apply.
    if (!port.isNull()) {
        bool ok = false;
        p = port.trimmed().toInt(&ok);
        // Only ports 1 to 65535 pass. "db1:0", "db1:70000" or "db1:x" give the error naming the
        // port and the whole data source.
        if (!ok || p <= 0 || p > 65535) {
            *error = QStringLiteral("服务器地址“%2”中的端口“%1”无效").arg(port.trimmed(), ds);
            return false;
        }
    }
    address->host = host;
    address->port = p;
    return true;
}
