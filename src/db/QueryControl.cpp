/*
 * Runs a statement's interruption in two parts. QueryControl keeps an atomic cancel flag and an
 * abort action under a mutex. AbortActionScope sets that action for a scope and clears it on exit.
 * QueryDeadline starts a watcher thread in its constructor and joins it in its destructor; between
 * begin() and end(), that thread runs the abort and release actions when a stop comes or the
 * server stays silent too long.
 */
#include "db/QueryControl.h"

#include "core/Errors.h"

#include <algorithm>
#include <utility>

void QueryControl::cancel() {
    // The flag is set before the lock is taken: a racing setAbortAction() then either sees it and
    // runs the new action, or this call runs that action once the lock is free.
    m_cancelled.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_abort)
        m_abort();
}

void QueryControl::setAbortAction(std::function<void()> action) {
    // Actions run under this lock, so clearAbortAction() cannot return while an action is running.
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

QueryDeadline::QueryDeadline(Actions actions)
    : m_actions(std::move(actions)),
      m_last(std::chrono::steady_clock::now().time_since_epoch().count()) {
    m_thread = std::thread([this] { watch(); });
}

QueryDeadline::~QueryDeadline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the watcher cannot miss it between its check and its wait.
        m_finished = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void QueryDeadline::begin(int seconds) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seconds = seconds;
        m_armed = true;
        m_stopped = false;
        m_stopSeen = false;
        m_aborted = false;
        m_expired.store(false);
        m_released.store(false);
        // The deadline counts from the statement's start.
        touch();
    }
    m_wake.notify_all();
}

void QueryDeadline::end() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_armed = false;
    // An action runs without the lock; waiting on m_acting makes sure it has returned before end()
    // does.
    m_wake.wait(lock, [this] { return !m_acting; });
}

void QueryDeadline::touch() {
    m_last.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void QueryDeadline::stopNow() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_armed || m_stopped)
            return;
        m_stopped = true;
    }
    m_wake.notify_all();
}

void QueryDeadline::runAction(std::unique_lock<std::mutex>& lock,
                              const std::function<void()>& action) {
    if (!action)
        return;
    // The lock is dropped while the action runs, so stopNow(), end() and the destructor are not
    // blocked by it; m_acting lets end() wait for it.
    m_acting = true;
    lock.unlock();
    action();
    lock.lock();
    m_acting = false;
    m_wake.notify_all();
}

void QueryDeadline::watch() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_finished)
            return;
        const Clock::time_point now = Clock::now();
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        if (m_stopped && !m_stopSeen) {
            m_stopSeen = true;
            // A stop can move a pending release earlier but never later. Example: a deadline
            // aborted at t=0 sets release at t=3 s; a stop at t=1 s moves it to t=2 s.
            const Clock::time_point release = now + std::chrono::milliseconds(kStopGraceMs);
            if (!m_aborted || release < m_releaseAt)
                m_releaseAt = release;
            // The abort action runs at most once per statement, whether a stop or the deadline
            // comes first.
            if (!m_aborted) {
                m_aborted = true;
                runAction(lock, m_actions.abort);
            }
            continue;
        }
        if (m_aborted) {
            if (now < m_releaseAt) {
                m_wake.wait_until(lock, m_releaseAt);
                continue;
            }
            if (!m_released.load()) {
                m_released.store(true);
                runAction(lock, m_actions.release);
            }
            // After the release only end(), begin() or the destructor has anything left to do.
            m_wake.wait(lock); // until the statement ends
            continue;
        }
        if (m_seconds <= 0) {
            m_wake.wait(lock);
            continue;
        }
        // The deadline: silent since the later of the last touch and what the server sent.
        const qint64 limit = qint64(m_seconds) * 1000;
        qint64 silent = std::chrono::duration_cast<std::chrono::milliseconds>(
                            now - Clock::time_point(Clock::duration(m_last.load())))
                            .count();
        // The silence callback is asked only once the local count reaches the limit, and without
        // the lock. Example: 30 s limit, last touch 31 s ago, server heard 5 s ago: silent becomes
        // 5000 ms and the watcher waits 25 s more.
        if (silent >= limit && m_actions.silence) {
            lock.unlock();
            const qint64 heard = m_actions.silence();
            lock.lock();
            if (heard >= 0)
                silent = std::min(silent, heard);
            // The state may have changed while the lock was dropped, so the loop checks it again.
            if (!m_armed || m_stopped || m_finished)
                continue;
        }
        if (silent < limit) {
            m_wake.wait_until(lock, now + std::chrono::milliseconds(limit - silent));
            continue;
        }
        m_expired.store(true);
        m_aborted = true;
        m_releaseAt = now + std::chrono::seconds(kReleaseSeconds);
        runAction(lock, m_actions.abort);
    }
}
