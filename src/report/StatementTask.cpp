#include "report/StatementTask.h"

#include "core/Errors.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

namespace {
std::atomic<int> g_runningWorkers{0};

// How long a task being destroyed waits for its cancelled worker before leaving it to end
// alone.
constexpr unsigned long kJoinMilliseconds = 3000;
} // namespace

struct StatementTask::State {
    QueryControl control;
    std::mutex mutex; // guards result and error
    QueryPtr result;
    std::exception_ptr error;
};

StatementTask::StatementTask(Work work, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_state;
    m_thread = QThread::create([state, work = std::move(work)] {
        QueryPtr result;
        std::exception_ptr error;
        try {
            result = work(&state->control);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->result = std::move(result);
            state->error = error;
        }
        --g_runningWorkers;
    });
    m_thread->setObjectName(QStringLiteral("statement"));
    // The thread object frees itself once its worker has ended, whether or not the task is
    // still there to hear of it.
    QThread* thread = m_thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this] {
        m_thread = nullptr;
        m_finished = true;
        emit finished();
    });
}

StatementTask::~StatementTask() {
    if (!m_thread)
        return;
    disconnect(m_thread, nullptr, this, nullptr);
    if (!m_thread->isRunning() && !m_thread->isFinished()) {
        delete m_thread.data(); // never started
        return;
    }
    m_state->control.cancel();
    // A cancelled statement ends at once in the embedded engine and when the server honours the
    // cancel; otherwise the worker is left to end alone (it holds only its own state).
    if (m_thread->wait(kJoinMilliseconds))
        delete m_thread.data();
}

void StatementTask::start() {
    if (!m_thread || m_thread->isRunning() || m_clock.isValid())
        return;
    m_clock.start();
    ++g_runningWorkers;
    m_thread->start();
}

void StatementTask::cancel() {
    m_state->control.cancel();
}

bool StatementTask::wasCancelled() const {
    if (!m_state->control.cancelled())
        return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->error)
        return m_finished; // cancelled after the rows were in: the run still stops
    try {
        std::rethrow_exception(m_state->error);
    } catch (const EQueryCancelled&) {
        return true;
    } catch (...) {
        return true; // an error caused by the cancel itself (a broken connection)
    }
}

QueryPtr StatementTask::takeResult() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return std::move(m_state->result);
}

std::exception_ptr StatementTask::error() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->error;
}

int StatementTask::rowsFetched() const {
    return m_state->control.rowsFetched();
}

int StatementTask::elapsedSeconds() const {
    return m_clock.isValid() ? static_cast<int>(m_clock.elapsed() / 1000) : 0;
}

int StatementTask::runningWorkers() {
    return g_runningWorkers.load();
}

// ---- Ctrl-C on the command line ----------------------------------------------------------------

namespace {
std::atomic<bool> g_interrupted{false};

extern "C" void onSigint(int) {
    g_interrupted.store(true);
}
} // namespace

struct InterruptWatch::Impl {
    std::function<void()> onInterrupt;
    std::atomic<bool> stop{false};
    std::thread watcher;
    struct sigaction previous {};
    std::atomic<bool> fired{false};
};

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt) : m_impl(new Impl) {
    m_impl->onInterrupt = std::move(onInterrupt);
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_impl->previous);
    Impl* impl = m_impl.get();
    // The handler only sets a flag; the cancel itself runs here, outside the signal.
    impl->watcher = std::thread([impl] {
        while (!impl->stop.load()) {
            if (g_interrupted.exchange(false)) {
                impl->fired.store(true);
                impl->onInterrupt();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

InterruptWatch::~InterruptWatch() {
    m_impl->stop.store(true);
    m_impl->watcher.join();
    sigaction(SIGINT, &m_impl->previous, nullptr);
}

bool InterruptWatch::interrupted() const {
    return m_impl->fired.load() || g_interrupted.load();
}
