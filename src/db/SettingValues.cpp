/*
 * Normalises and checks the values of the sybase settings before they are written. Each field has
 * a name shown to the user and a saved form: trimmed, except the password, which is kept whole.
 * UnsavableSetting returns a message naming why a value cannot be saved, or an empty string when
 * it can. Line breaks are checked first for every field, then each field's own rule.
 */
#include "db/SettingValues.h"

#include "db/IniFile.h"
#include "db/OdbcBackend.h"
#include "db/SqliteBackend.h"

namespace {

// The port a server address has when it names none; any value in range would do here.
constexpr int kDefaultServerPort = 5000;

// Empty when the data source is unset or usable. A server address is parsed only to see whether it
// would be accepted, with the default port filled in when it names none; the parsed address is
// then discarded.
QString unusableDataSource(const QString& dataSource) {
    if (dataSource.isEmpty())
        return QString();
    if (IsSqliteDataSource(dataSource)) {
        if (SqliteDatabasePath(dataSource).isEmpty())
            return QStringLiteral("数据源没有指定 SQLite 数据库文件（应为 sqlite:路径）");
        return QString();
    }
    ServerAddress address;
    QString error;
    if (!ParseServerAddress(dataSource, kDefaultServerPort, &address, &error))
        return error;
    return QString();
}

} // namespace

QString SettingFieldName(SettingField field) {
    switch (field) {
    case SettingField::DataSource:
        return QStringLiteral("数据源");
    case SettingField::Database:
        return QStringLiteral("数据库");
    case SettingField::UserId:
        return QStringLiteral("用户名");
    case SettingField::Password:
        return QStringLiteral("密码");
    }
    return QString();
}

QString SavedSettingValue(SettingField field, const QString& typed) {
    return field == SettingField::Password ? typed : typed.trimmed();
}

QString UnsavableSetting(SettingField field, const QString& value) {
    const QString lineBreak = IniFile::LineBreakProblem(value);
    // A line break is refused before the field's own rule, so its message wins over any other.
    if (!lineBreak.isEmpty())
        return SettingFieldName(field) + lineBreak;
    switch (field) {
    case SettingField::DataSource: {
        const QString problem = unusableDataSource(value);
        return problem.isEmpty() ? QString() : QStringLiteral("无法保存数据源：") + problem;
    }
    case SettingField::Database:
        return QString();
    case SettingField::UserId:
        return UnsavableLoginName(value);
    case SettingField::Password:
        return UnsavablePassword(value);
    }
    return QString();
}
