#pragma once
// The connection of a run that sends many statements (a batch look-up run, the statistics
// pack): it logs in with the first statement, runs every statement on that one connection, each
// with its own control and deadline, logs in once more should the connection be lost under a
// statement (and then runs that statement again), and logs out when closed or destroyed.
//
// One statement at a time; the statements may come from different threads one after the other
// (each batch row runs on a worker of the pool). A stop reaches the running statement through
// its control.

#include "db/DbBackend.h"
#include "db/QueryResult.h"

#include <QString>
#include <memory>
#include <mutex>

class QueryControl;

class DbSession {
public:
    explicit DbSession(QString connectionString);
    ~DbSession(); // closes
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // The whole result of a statement. A connection lost under it is made again once, and the
    // statement run again; a second loss (or a loss on a connection just made) fails it.
    QueryPtr query(const QString& statement, QueryControl* control = nullptr);
    // The result into a sink; run again after a loss only while no row has reached the sink.
    void execute(const QString& statement, RowSink& sink, QueryControl* control = nullptr);
    // Logs out now (the next statement would log in again).
    void close();

    // Logins made so far (for the tests and benchmarks).
    int logins() const;

private:
    // The statement on the open connection (made if there is none); after a loss once more on a
    // new one, unless rows already reached a sink that cannot start afresh.
    void run(const QString& statement, RowSink& sink, QueryControl* control, bool restartable);
    DbConnection& connection(QueryControl* control);

    const QString m_connectionString;
    mutable std::mutex m_mutex;
    std::unique_ptr<DbConnection> m_connection;
    bool m_proven = false; // the connection has run a statement
    int m_logins = 0;
};
