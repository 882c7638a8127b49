#pragma once
// The backends behind the query helpers: chosen from the connection string's provider and
// data source (SQLite for "sqlite:PATH" data sources, ODBC/FreeTDS for servers).

#include "db/QueryResult.h"

#include <QString>

class QueryControl;

// Connects with the connection string, executes the statement, fetches the whole result and
// closes the connection. Throws EDatabaseError with the driver's message (never the password).
// A control (may be null) lets another thread cancel the statement and follow its rows; a
// cancelled statement ends with EQueryCancelled.
QueryPtr ExecuteStatement(const QString& connectionString, const QString& statement,
                          QueryControl* control = nullptr);
