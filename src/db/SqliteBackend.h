#pragma once
// The embedded backend: a SQLite file opened read-only, the statements translated from
// Transact-SQL (SqlTranslator).

#include "db/DbBackend.h"

#include <QString>
#include <memory>

class QueryControl;
struct sqlite3;

// A data source of the form "sqlite:PATH" (the prefix in any case).
bool IsSqliteDataSource(const QString& dataSource);
// The file of such a data source; a relative PATH is taken from the executable's folder.
QString SqliteDatabasePath(const QString& dataSource);

// Opens the file read-only (a missing file is an error, never a new database). Each statement
// is translated and delivers the first result of its batch that has columns; a batch with a
// statement that would write fails whole and changes nothing. Throws EDatabaseError with
// SQLite's message. A statement's control (may be null) can cancel it from another thread
// (sqlite3_interrupt): it then ends with EQueryCancelled. A statement that runs longer than
// commandTimeout seconds (30 when 0 or less) is interrupted: EDatabaseError.
std::unique_ptr<DbConnection> OpenSqliteConnection(const QString& path, int commandTimeout = 0,
                                                   QueryControl* control = nullptr);

// The server functions the statements use that SQLite lacks: Str_Replace(x, from, to) (a null
// "to" removes "from") and getdate() (the program's clock).
void RegisterServerFunctions(sqlite3* db);
