#pragma once
// The backends behind the query helpers, chosen from the connection string's provider and data
// source: SQLite for "sqlite:PATH" data sources, ODBC/FreeTDS for servers.
//
// A DbConnection is one open connection of a backend: the login and the session made once,
// then any number of statements, one at a time, each with its own control (may be null: the
// user's stop from another thread) and the statement deadline (Command Timeout); closed by its
// destructor (the logout). Statements deliver their result into a RowSink.

#include "core/Errors.h"
#include "db/QueryResult.h"

#include <QString>
#include <memory>

class QueryControl;

// A statement that holds characters the server's character set cannot carry (simplified
// Chinese on a big5 server): nothing was sent, and the connection can go on.
class EUncarriedText : public EDatabaseError {
public:
    explicit EUncarriedText(const QString& message) : EDatabaseError(message) {}
};

class DbConnection {
public:
    virtual ~DbConnection() = default;

    // Runs one statement (a batch: "set" statements and one select) and delivers the result of
    // its select into the sink. Throws EDatabaseError with a message for the user (never the
    // password); EConnectionLost when the connection broke under it; EQueryCancelled when the
    // control stopped it; EUncarriedText, before sending anything, for text the server's
    // character set cannot hold. The control may be used from another thread while this runs.
    virtual void execute(const QString& statement, RowSink& sink, QueryControl* control) = 0;

    // False once the connection cannot be used for another statement (it was lost, or a stop
    // had to cut it).
    virtual bool usable() const = 0;
};

// Opens the connection the connection string names: the login and the session. Throws
// EDatabaseError (never with the password); EQueryCancelled when the control stopped the login.
std::unique_ptr<DbConnection> OpenConnection(const QString& connectionString,
                                             QueryControl* control = nullptr);

// Refuses (EDatabaseError) a statement that could write, where the backend cannot be told to
// refuse writes itself (the servers); before any connection is made.
void RefuseWrites(const QString& connectionString, const QString& statement);

// One statement on a connection of its own: connects, executes, fetches the whole result and
// closes the connection.
QueryPtr ExecuteStatement(const QString& connectionString, const QString& statement,
                          QueryControl* control = nullptr);
