#include "db/QueryControl.h"

#include "core/Errors.h"

#include <utility>

void QueryControl::cancel() {
    m_cancelled.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abort)
        m_abort();
}

void QueryControl::setAbortAction(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abort = std::move(action);
    if (m_abort && m_cancelled.load())
        m_abort();
}

void QueryControl::clearAbortAction() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abort = nullptr;
}

void QueryControl::throwIfCancelled() const {
    if (cancelled())
        throw EQueryCancelled(QStringLiteral("查询已停止"));
}

AbortActionScope::AbortActionScope(QueryControl* control, std::function<void()> action)
    : m_control(control) {
    if (m_control)
        m_control->setAbortAction(std::move(action));
}

AbortActionScope::~AbortActionScope() {
    if (m_control)
        m_control->clearAbortAction();
}

QueryDeadline::QueryDeadline(int seconds, std::function<void()> abort,
                             std::function<void()> release)
    : m_seconds(seconds), m_abort(std::move(abort)), m_release(std::move(release)),
      m_last(std::chrono::steady_clock::now().time_since_epoch().count()) {
    m_thread = std::thread([this] { watch(); });
}

QueryDeadline::~QueryDeadline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void QueryDeadline::touch() {
    m_last.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void QueryDeadline::stopNow() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished || m_stopped)
            return;
        m_stopped = true;
    }
    m_wake.notify_all();
}

void QueryDeadline::watch() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto woken = [this] { return m_finished || m_stopped; };
    const auto due = [this] {
        return Clock::time_point(Clock::duration(m_last.load())) + std::chrono::seconds(m_seconds);
    };
    for (;;) {
        if (m_seconds > 0)
            m_wake.wait_until(lock, due(), woken);
        else
            m_wake.wait(lock, woken);
        if (m_finished)
            return;
        if (m_stopped)
            break;
        if (Clock::now() >= due()) {
            m_expired.store(true);
            break;
        }
    }
    if (m_abort)
        m_abort();
    if (m_wake.wait_for(lock, std::chrono::seconds(kReleaseSeconds), [this] { return m_finished; }))
        return;
    if (m_release)
        m_release();
}
