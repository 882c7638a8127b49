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
