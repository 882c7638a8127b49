#pragma once
// The server backend, reached through ODBC: Sybase ASE and Microsoft SQL Server over TDS with
// FreeTDS, Access files with MDBTools (OdbcTarget says which, from the connection string).
//
// A connection logs in (OdbcLogin), sets the session on Sybase (datefirst 7, dateformat ymd,
// rowcount 0) and asks the server's character set (OdbcText), then runs statements one at a
// time: each is sent in the server's character set, every result of it is read (the first with
// columns into the sink, OdbcFetch; any further one with columns, and any error anywhere in the
// answer, fails the statement), and the deadlines hold whatever the server does:
//   - the statement deadline (Command Timeout): the driver's own timeout cancels the statement
//     on the fetching thread; should the server not answer that cancel, the connection is cut
//     3 s later;
//   - a stop: the fetching thread acts on it between fetches and cancels the statement itself;
//     a thread that waits for the server inside the driver is freed by cutting the connection
//     one second after the stop. No cancel is ever called from another thread while the
//     driver reads (FreeTDS can then wait for good).
// Messages name the server, never the password (OdbcDiagnostics).

#include "db/DbBackend.h"
#include "db/OdbcTarget.h"

#include <QHash>
#include <QString>
#include <memory>

class QueryControl;

// Opens a connection to the server that the parsed connection string names (keys lowercased,
// as ParseConnectionString gives them). The control (may be null) can stop the login.
std::unique_ptr<DbConnection> OpenOdbcConnection(const QHash<QString, QString>& connection,
                                                 QueryControl* control = nullptr);
