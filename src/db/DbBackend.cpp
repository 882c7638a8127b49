#include "db/DbBackend.h"

#include "db/ADOHelper.h"
#include "db/OdbcBackend.h"
#include "db/SqliteBackend.h"

QueryPtr ExecuteStatement(const QString& connectionString, const QString& statement,
                          QueryControl* control) {
    const QHash<QString, QString> connection = ParseConnectionString(connectionString);
    const QString dataSource = connection.value(QStringLiteral("data source"));
    if (IsSqliteDataSource(dataSource))
        return ExecuteOnSqlite(SqliteDatabasePath(dataSource), statement, control,
                               connection.value(QStringLiteral("command timeout")).toInt());
    return ExecuteOnOdbc(connection, statement, control);
}
