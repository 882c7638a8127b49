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

// The statement deadline (CommandTimeout): a statement that has not been heard from for the
// given number of seconds is interrupted by its abort action (the driver's cancel, the embedded
// engine's interrupt). Should the statement still not return some seconds later (a server that
// never answers the cancel), the release action runs: it cuts the connection, so that the wait
// ends. The backend then reports the deadline with expired(); this is an error, not a cancel.
class QueryDeadline {
public:
    static constexpr int kDefaultSeconds = 30;
    static constexpr int kReleaseSeconds = 3;

    // seconds <= 0: no deadline (stopNow() still works). The actions run on the deadline's own
    // thread.
    QueryDeadline(int seconds, std::function<void()> abort, std::function<void()> release = {});
    ~QueryDeadline(); // after it returns, no action is running or will run
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;

    // Something came from the server: the deadline counts again from now.
    void touch();
    // The user's stop: the abort action at once, and the release action should the statement
    // still not return some seconds later. Not an expiry. Any thread; a no-op once finished.
    void stopNow();
    bool expired() const { return m_expired.load(); }
    int seconds() const { return m_seconds; }

private:
    void watch();

    const int m_seconds;
    std::function<void()> m_abort;
    std::function<void()> m_release;
    std::atomic<bool> m_expired{false};
    std::atomic<std::chrono::steady_clock::rep> m_last;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_stopped = false;
    std::thread m_thread;
};
