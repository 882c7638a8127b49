/*
 * Locates config.ini, reads and writes its connection sections, builds connection strings and runs
 * statements through the backend. Every settings lookup goes through LocateConfigFile, and the
 * override path in g_configPath is its only shared state. Reads use readPath and saves use path,
 * and a save first passes through PrepareConfigFileForSave, so the user's file starts as a copy of
 * the system-wide one. Passwords are stored enciphered and deciphered on read. The query helpers
 * turn a kind into a connection string on every call and hand the statement to ExecuteStatement.
 */
#include "db/ADOHelper.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "db/AESHelper.h"
#include "db/DbBackend.h"
#include "db/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_configPath;

const QLatin1String kConfigName("config.ini");
const QLatin1String kConfigFolder("tambrix-stats");

QString executableDir() {
    // applicationDirPath needs a QCoreApplication; without one the working folder is used instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString configIn(const QString& dir) {
    // Gives "<dir>/tambrix-stats/config.ini".
    return QDir(dir).filePath(kConfigFolder + QLatin1Char('/') + kConfigName);
}
} // namespace

QString UserConfigFilePath() {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // This is empty when Qt reports no writable config location; LocateConfigFile then uses the
    // file beside the program.
    return home.isEmpty() ? QString() : configIn(home);
}

QString SystemConfigFilePath() {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        // The user's own folder is skipped, so only system-wide folders count; the first existing
        // file, in Qt's listed order, wins.
        if (dir == home)
            continue;
        const QString path = configIn(dir);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

ConfigLocation LocateConfigFile(const QString& programDir) {
    ConfigLocation loc;
    // An override is used for both reading and saving, even when no file exists there.
    if (!g_configPath.isEmpty()) {
        loc.path = loc.readPath = g_configPath;
        return loc;
    }
    const QString beside = QDir(programDir).filePath(kConfigName);
    const QString user = UserConfigFilePath();
    // The file beside the program is used when it exists, and also when there is no user location
    // at all.
    if (QFileInfo::exists(beside) || user.isEmpty()) {
        loc.path = loc.readPath = beside;
        return loc;
    }
    loc.path = loc.readPath = user;
    // While the user's file is missing, reads go to the system-wide file, but path stays the
    // user's, so the first save creates it.
    if (!QFileInfo::exists(user)) {
        const QString system = SystemConfigFilePath();
        if (!system.isEmpty())
            loc.readPath = system;
    }
    return loc;
}

ConfigLocation CurrentConfigLocation() {
    return LocateConfigFile(executableDir());
}

QString ConfigFilePath() {
    return CurrentConfigLocation().path;
}

QString ConfigReadPath() {
    return CurrentConfigLocation().readPath;
}

void SetConfigFilePath(const QString& path) {
    g_configPath = path;
}

void PrepareConfigFileForSave(const QString& path) {
    // The check compares against the user's path computed afresh, so a --config file or the file
    // beside the program is never created here.
    if (path.isEmpty() || path != UserConfigFilePath() || QFileInfo::exists(path))
        return;
    const QString failed = QStringLiteral("Unable to write to ") + path;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw EIniFileException(failed);
    // With no system-wide file, or one that cannot be read, content stays empty and an empty file
    // is created.
    QByteArray content;
    const QString system = SystemConfigFilePath();
    if (!system.isEmpty()) {
        QFile in(system);
        if (in.open(QIODevice::ReadOnly))
            content = in.readAll();
    }
    QFile out(path);
    // NewOnly fails if the file appeared in the meantime, so an existing file is never
    // overwritten; the mode allows only the owner to read and write.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(content) != content.size() || !out.flush()) {
        // A partly written file is removed, so the next save tries the copy again.
        if (out.isOpen())
            out.remove();
        throw EIniFileException(failed);
    }
}

void ReadConnectionSettings(const QString& iniPath, const QString& kind,
                            ConnectionSettings* settings) {
    *settings = ConnectionSettings();
    const IniFile ini(iniPath);
    const QString section = kind.toLower();
    settings->dataSource = ini.readString(section, QStringLiteral("DataSource"));
    settings->database = ini.readString(section, QStringLiteral("Database"));
    settings->userId = ini.readString(section, QStringLiteral("UserID"));
    bool ok = false;
    const int timeout =
        ini.readString(section, QStringLiteral("CommandTimeout")).trimmed().toInt(&ok);
    // Text that is not a positive integer gives 0: "abc" and "-5" give 0, while " 45 " gives 45.
    settings->commandTimeout = ok && timeout > 0 ? timeout : 0;
    // The password is deciphered last, so every other field is already filled if deciphering
    // throws.
    settings->password = DecipherPassword(ini.readString(section, QStringLiteral("Password")));
}

void SaveSybaseSettings(const QString& iniPath, const ConnectionSettings& settings) {
    WriteSybaseSection(iniPath, settings.dataSource, settings.database, settings.userId,
                       EncipherPassword(settings.password));
}

StoredSybaseSection ReadStoredSybaseSection(const QString& iniPath) {
    const IniFile ini(iniPath);
    const QString section = SybaseKind();
    StoredSybaseSection stored;
    stored.dataSource = ini.readString(section, QStringLiteral("DataSource"));
    stored.database = ini.readString(section, QStringLiteral("Database"));
    stored.userId = ini.readString(section, QStringLiteral("UserID"));
    stored.passwordHex = ini.readString(section, QStringLiteral("Password"));
    return stored;
}

void WriteSybaseSection(const QString& iniPath, const QString& dataSource, const QString& database,
                        const QString& userId, const QString& passwordHex) {
    // The user's file must exist, holding the system-wide lines, before the section is edited.
    PrepareConfigFileForSave(iniPath);
    IniFile ini(iniPath);
    const QString section = SybaseKind();
    ini.writeString(section, QStringLiteral("DataSource"), dataSource);
    ini.writeString(section, QStringLiteral("Database"), database);
    ini.writeString(section, QStringLiteral("UserID"), userId);
    ini.writeString(section, QStringLiteral("Password"), passwordHex);
    ini.updateFile();
}

QString BuildConnectionString(const QString& kind, const ConnectionSettings& s) {
    const QString k = kind.toLower();
    const QString ds = QuoteConnectionValue(s.dataSource);
    const QString db = QuoteConnectionValue(s.database);
    const QString uid = QuoteConnectionValue(s.userId);
    const QString pwd = QuoteConnectionValue(s.password);
    if (k == QLatin1String("mssql"))
        return QStringLiteral("Provider= SQLOLEDB.1;Persist Security Info = True; User ID = ") +
               uid + QStringLiteral("; Initial Catalog = ") + db +
               QStringLiteral("; Data Source = ") + ds + QStringLiteral("; Password = ") + pwd +
               QStringLiteral(";");
    if (k == QLatin1String("access"))
        return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + db +
               QStringLiteral(";Jet OLEDB:Database Password=") + pwd + QStringLiteral(";");
    if (k == QLatin1String("sybase"))
        return QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=") + ds +
               QStringLiteral(";User ID=") + uid + QStringLiteral(";Connect Timeout=60;") +
               (s.commandTimeout > 0 ? QStringLiteral("Command Timeout=%1;").arg(s.commandTimeout)
                                     : QString()) +
               QStringLiteral("Password=") + pwd;
    return QString();
}

QString GetConnectionString(const QString& kind) {
    const QString k = kind.toLower();
    // An unknown kind returns empty without reading the settings file.
    if (k != QLatin1String("mssql") && k != QLatin1String("access") && k != QLatin1String("sybase"))
        return QString();
    ConnectionSettings s;
    try {
        ReadConnectionSettings(ConfigReadPath(), k, &s);
    } catch (const ETambrixError& e) {
        ReportCaughtError(e); // the values read so far stand; the password is empty
    }
    return BuildConnectionString(k, s);
}

QueryPtr OpenQueryOn(const QString& connectionString, const QString& statement,
                     QueryControl* control) {
    return ExecuteStatement(connectionString, statement, control);
}

QueryPtr OpenQuery(const QString& kind, const QString& statement, QueryControl* control) {
    return OpenQueryOn(GetConnectionString(kind), statement, control);
}

bool HasRows(const QString& connectionString, const QString& statement, QueryControl* control) {
    // True when the statement yields at least one row; errors propagate to the caller.
    return OpenQueryOn(connectionString, statement, control)->recordCount() > 0;
}

int FillComboFromQuery(ChoiceList& list, const QString& kind, const QString& statement,
                       const QString& codeField, const QString& separator,
                       const QString& nameField) {
    try {
        QueryPtr q = OpenQuery(kind, statement);
        q->first();
        // The list is cleared only after the query opened, so a failed open leaves it as it was.
        list.items.clear();
        list.current = -1;
        while (!q->eof()) {
            list.items.append(q->value(codeField) + separator + q->value(nameField));
            q->next();
        }
        // The first item is selected, or none when the query returned no rows.
        list.current = list.items.isEmpty() ? -1 : 0;
        return q->recordCount();
    } catch (const ETambrixError& e) {
        ReportCaughtError(e);
        // An error raised while reading rows leaves the items read so far, with current at -1.
        return 0;
    }
}
