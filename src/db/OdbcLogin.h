#pragma once
// The login to the server, within the login deadline (Connect Timeout) that the program
// enforces itself: FreeTDS honours none over TDS 5.0 against a silent server. The driver's
// login runs on a thread of its own; the caller waits for it, for its deadline or for the
// user's stop, and a login given up is left to end alone once its socket has been shut.

#include "db/OdbcSocket.h"
#include "db/OdbcTarget.h"

#include <sql.h>

class QueryControl;

struct OdbcHandles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ServerSocket socket; // the connection's socket (unknown where it cannot be found)
};

// Logs in. Throws EDatabaseError naming the server (never the password) when the login fails or
// its deadline passes; EQueryCancelled when the control stops it (at once).
OdbcHandles LogIn(const OdbcTarget& target, QueryControl* control);

// Logs out (when connected) and frees the handles.
void FreeOdbcHandles(SQLHENV env, SQLHDBC dbc, bool connected);
