#pragma once
// What the one who asked for a statement can do while it runs on another thread: cancel it,
// and see how many rows have come in so far. The backend that runs the statement sets an abort
// action for as long as it can be interrupted (the embedded engine's interrupt, the driver's
// cancel); cancel() runs it at once, from any thread.
//
// A statement that was cancelled ends with EQueryCancelled; nothing it fetched is kept.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QueryControl {
public:
    QueryControl() = default;
    QueryControl(const QueryControl&) = delete;
    QueryControl& operator=(const QueryControl&) = delete;

    // From any thread: marks the statement cancelled and runs the abort action, if one is set.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // Rows fetched so far by the running statement (for a busy line: "12 345 行").
    int rowsFetched() const { return m_rows.load(); }

    // ---- for the backends ----
    void setRowsFetched(int rows) { m_rows.store(rows); }
    // Sets the action that interrupts the running statement; when the statement was already
    // cancelled, the action runs at once. clearAbortAction() before the resources it touches
    // are released: after it returns, the action is not running and will not run.
    void setAbortAction(std::function<void()> action);
    void clearAbortAction();
    // Throws EQueryCancelled when the statement has been cancelled.
    void throwIfCancelled() const;

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_rows{0};
    std::mutex m_mutex; // guards m_abort and its calls
    std::function<void()> m_abort;
};

// Sets an abort action for the lifetime of the scope; no-op for a null control.
class AbortActionScope {
public:
    AbortActionScope(QueryControl* control, std::function<void()> action);
    ~AbortActionScope();
    AbortActionScope(const AbortActionScope&) = delete;
    AbortActionScope& operator=(const AbortActionScope&) = delete;

private:
    QueryControl* m_control;
};

// The statement deadline (CommandTimeout) and the way a stop reaches a statement that waits
// for the server. One per connection, with a thread of its own that watches each statement
// between begin() and end():
//   - the deadline: when the server has not been heard from for the given number of seconds,
//     the statement has expired; the abort action runs at once, and the release action
//     kReleaseSeconds later should the statement still not have ended (a server that never
//     answers);
//   - a stop (stopNow, the user's stop): the abort action at once, the release action
//     kStopGraceMs later should the statement still not have ended.
// The abort action is what can safely interrupt the statement from another thread (the embedded
// engine's interrupt; none for the server, whose fetching thread acts on a stop itself between
// fetches). The release action cuts the connection, so that a wait inside the driver ends.
class QueryDeadline {
public:
    static constexpr int kDefaultSeconds = 30;
    static constexpr int kReleaseSeconds = 3;
    static constexpr int kStopGraceMs = 1000;

    struct Actions {
        std::function<void()> abort;   // may be empty
        std::function<void()> release; // may be empty
        // Milliseconds since the server was last heard from, or -1 when it cannot tell; the
        // deadline also counts from the statement's start and the last touch().
        std::function<qint64()> silence;
    };

    explicit QueryDeadline(Actions actions);
    ~QueryDeadline(); // after it returns, no action is running or will run
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;

    // A statement starts; seconds <= 0: no deadline (a stop still works).
    void begin(int seconds);
    // The statement has ended: after it returns, no action is running or will run until the
    // next begin().
    void end();
    // Something came from the server: the deadline counts again from now.
    void touch();
    // The user's stop, from any thread; a no-op while no statement runs.
    void stopNow();
    // Of the statement running or the last one.
    bool expired() const { return m_expired.load(); }
    bool released() const { return m_released.load(); }
    int seconds() const { return m_seconds; }

private:
    void watch();
    void runAction(std::unique_lock<std::mutex>& lock, const std::function<void()>& action);

    Actions m_actions;
    std::atomic<bool> m_expired{false};
    std::atomic<bool> m_released{false};
    std::atomic<std::chrono::steady_clock::rep> m_last;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_seconds = 0;
    bool m_armed = false;
    bool m_stopped = false;
    bool m_stopSeen = false;
    bool m_aborted = false;
    bool m_acting = false; // an action runs (without the lock)
    bool m_finished = false;
    std::chrono::steady_clock::time_point m_releaseAt;
    std::thread m_thread;
};

// Begins a statement on a deadline and ends it however the scope is left.
class DeadlineScope {
public:
    DeadlineScope(QueryDeadline& deadline, int seconds) : m_deadline(deadline) {
        m_deadline.begin(seconds);
    }
    ~DeadlineScope() { m_deadline.end(); }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

private:
    QueryDeadline& m_deadline;
};
