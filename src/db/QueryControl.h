#pragma once
// What the one who asked for a statement can do while it runs on another thread: cancel it,
// and see how many rows have come in so far. The backend that runs the statement sets an abort
// action for as long as it can be interrupted (the embedded engine's interrupt, the driver's
// cancel); cancel() runs it at once, from any thread.
//
// A statement that was cancelled ends with EQueryCancelled; nothing it fetched is kept.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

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
