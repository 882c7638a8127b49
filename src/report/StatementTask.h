#pragma once
// One statement on a worker thread, for a caller on the GUI thread: the connection and the
// fetch happen on the worker, finished() is sent on the caller's thread when the rows are in
// (or the statement failed or was cancelled), and the caller takes the result there. The task
// can be cancelled from the caller's thread at any time; a task that is destroyed while its
// statement runs cancels it without waiting, and the worker ends on its own without touching
// the task.
//
// InterruptWatch is the command line's side of the same cancel: Ctrl-C while a statement runs
// calls the given function (which cancels the statement) instead of ending the program.

#include "db/QueryControl.h"
#include "db/QueryResult.h"

#include <QElapsedTimer>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>

class StatementTask : public QObject {
    Q_OBJECT
public:
    // Runs on the worker; it must touch no widget and no object of the caller's thread.
    using Work = std::function<QueryPtr(QueryControl* control)>;

    explicit StatementTask(Work work, QObject* parent = nullptr);
    ~StatementTask() override;
    StatementTask(const StatementTask&) = delete;
    StatementTask& operator=(const StatementTask&) = delete;

    // Starts the worker (once).
    void start();
    void cancel();

    bool isFinished() const { return m_finished; }
    bool wasCancelled() const;
    // After finished(): the result (null after an error or a cancel) and the error.
    QueryPtr takeResult();
    std::exception_ptr error() const;

    // While it runs: rows fetched so far and seconds since the start.
    int rowsFetched() const;
    int elapsedSeconds() const;

    // Workers whose statement has not ended yet, in the whole program. The worker threads
    // themselves are kept for a second after their last statement (a batch look-up runs one
    // statement per row) and then end.
    static int runningWorkers();
    // Waits (at most so long) until no worker runs; before the program ends, so that no
    // statement is still inside the driver while the program's statics go. False when some
    // still ran.
    static bool waitForWorkers(int milliseconds);

signals:
    void finished();

private:
    struct State;
    std::shared_ptr<State> m_state;
    Work m_work;
    QElapsedTimer m_clock;
    bool m_started = false;
    bool m_finished = false;
};

// Ctrl-C (SIGINT) calls onInterrupt, from another thread, while the watch lives; after the
// watch, Ctrl-C ends the program again. One watch at a time.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt);
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    bool interrupted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
