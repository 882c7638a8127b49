/*
 * Routes a connection string to a backend: SQLite when its data source names a SQLite file, else
 * ODBC. ExecuteStatement combines the write check, the connection and one statement.
 */
#include "db/DbBackend.h"

#include "db/ConnectionString.h"
#include "db/OdbcBackend.h"
#include "db/SqlTranslator.h"
#include "db/SqliteBackend.h"

std::unique_ptr<DbConnection> OpenConnection(const QString& connectionString,
                                             QueryControl* control) {
    const QHash<QString, QString> connection = ParseConnectionString(connectionString);
    const QString dataSource = connection.value(QStringLiteral("data source"));
    if (IsSqliteDataSource(dataSource))
        return OpenSqliteConnection(SqliteDatabasePath(dataSource),
                                    connection.value(QStringLiteral("command timeout")).toInt(),
                                    control);
    return OpenOdbcConnection(connection, control);
}

void RefuseWrites(const QString& connectionString, const QString& statement) {
    const QString dataSource =
        ParseConnectionString(connectionString).value(QStringLiteral("data source"));
    if (!IsSqliteDataSource(dataSource))
        RefuseWriting(statement);
}

QueryPtr ExecuteStatement(const QString& connectionString, const QString& statement,
                          QueryControl* control) {
    RefuseWrites(connectionString, statement);
    auto result = std::make_unique<QueryResult>();
    // The connection lives only for this expression. It is closed once execute returns or throws,
    // before the result is handed back.
    OpenConnection(connectionString, control)->execute(statement, *result, control);
    return result;
}
