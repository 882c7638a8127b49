#include "db/ADOHelper.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "db/AESHelper.h"
#include "db/DbBackend.h"
#include "db/IniFile.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_configPath;

QString executableDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}
} // namespace

QString ConfigFilePath() {
    if (!g_configPath.isEmpty())
        return g_configPath;
    return QDir(executableDir()).filePath(QStringLiteral("config.ini"));
}

void SetConfigFilePath(const QString& path) {
    g_configPath = path;
}

QString CurrentDirConfigFilePath() {
    return QDir(QDir::currentPath()).filePath(QStringLiteral("config.ini"));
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
    settings->commandTimeout = ok && timeout > 0 ? timeout : 0;
    settings->password = DecipherPassword(ini.readString(section, QStringLiteral("Password")));
}

void SaveSybaseSettings(const QString& iniPath, const ConnectionSettings& settings) {
    WriteSybaseSection(iniPath, settings.dataSource, settings.database, settings.userId,
                       EncipherPassword(settings.password));
}

void WriteSybaseSection(const QString& iniPath, const QString& dataSource, const QString& database,
                        const QString& userId, const QString& passwordHex) {
    IniFile ini(iniPath);
    const QString section = SybaseKind();
    ini.writeString(section, QStringLiteral("DataSource"), dataSource);
    ini.writeString(section, QStringLiteral("Database"), database);
    ini.writeString(section, QStringLiteral("UserID"), userId);
    ini.writeString(section, QStringLiteral("Password"), passwordHex);
    ini.updateFile();
}

QString QuoteConnectionValue(const QString& value) {
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\'')) ||
                       value.contains(QLatin1Char('"')) ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs)
        return value;
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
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
    if (k != QLatin1String("mssql") && k != QLatin1String("access") && k != QLatin1String("sybase"))
        return QString();
    ConnectionSettings s;
    try {
        ReadConnectionSettings(ConfigFilePath(), k, &s);
    } catch (const ETambrixError& e) {
        ReportCaughtError(e); // the values read so far stand; the password is empty
    }
    return BuildConnectionString(k, s);
}

QHash<QString, QString> ParseConnectionString(const QString& cs) {
    QHash<QString, QString> out;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        const int eq = cs.indexOf(QLatin1Char('='), i);
        const int semi = cs.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) { // a piece without '=': skip it
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < n && cs[j].isSpace() && cs[j] != QLatin1Char(';'))
            ++j;
        QString value;
        if (j < n && (cs[j] == QLatin1Char('"') || cs[j] == QLatin1Char('\''))) {
            const QChar q = cs[j++];
            while (j < n) {
                if (cs[j] == q) {
                    if (j + 1 < n && cs[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs[j++];
            }
            const int end = cs.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? n : end + 1;
        } else {
            const int end = cs.indexOf(QLatin1Char(';'), j);
            value = cs.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}

QueryPtr OpenQueryOn(const QString& connectionString, const QString& statement,
                     QueryControl* control) {
    return ExecuteStatement(connectionString, statement, control);
}

QueryPtr OpenQuery(const QString& kind, const QString& statement, QueryControl* control) {
    return OpenQueryOn(GetConnectionString(kind), statement, control);
}

bool HasRows(const QString& connectionString, const QString& statement, QueryControl* control) {
    return OpenQueryOn(connectionString, statement, control)->recordCount() > 0;
}

int FillComboFromQuery(ChoiceList& list, const QString& kind, const QString& statement,
                       const QString& codeField, const QString& separator,
                       const QString& nameField) {
    try {
        QueryPtr q = OpenQuery(kind, statement);
        q->first();
        list.items.clear();
        list.current = -1;
        while (!q->eof()) {
            list.items.append(q->value(codeField) + separator + q->value(nameField));
            q->next();
        }
        list.current = list.items.isEmpty() ? -1 : 0;
        return q->recordCount();
    } catch (const ETambrixError& e) {
        ReportCaughtError(e);
        return 0;
    }
}
