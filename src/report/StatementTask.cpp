#include "report/StatementTask.h"

#include "core/Errors.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

namespace {
std::atomic<int> g_runningWorkers{0};

// The statements' threads: started when needed, ended a second after their last statement.
QThreadPool& workerPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(1000);
        p->setMaxThreadCount(16); // windows run at once; a batch run uses one
        return p;
    }();
    return *pool;
}
} // namespace

struct StatementTask::State {
    QueryControl control;
    std::mutex mutex; // guards everything below
    bool done = false;
    StatementTask* owner = nullptr; // null once the task is gone
    QueryPtr result;
    std::exception_ptr error;
};

StatementTask::StatementTask(Work work, QObject* parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_work(std::move(work)) {
    m_state->owner = this;
}

StatementTask::~StatementTask() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->owner = nullptr; // from here the worker tells nobody
    if (!m_started || m_state->done)
        return;
    lock.unlock();
    // The worker ends on its own soon after (it holds only its own state): a window that
    // closes, and the main window with all of them, need not wait for it.
    m_state->control.cancel();
}

bool StatementTask::waitForWorkers(int milliseconds) {
    return workerPool().waitForDone(milliseconds);
}

void StatementTask::start() {
    if (m_started)
        return;
    m_started = true;
    m_clock.start();
    ++g_runningWorkers;
    std::shared_ptr<State> state = m_state;
    Work work = std::move(m_work);
    workerPool().start([state, work] {
        QueryPtr result;
        std::exception_ptr error;
        try {
            result = work(&state->control);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->result = std::move(result);
        state->error = error;
        state->done = true;
        --g_runningWorkers;
        // Posted while the owner cannot go away (its destructor takes the lock first); a posted
        // call to an object that is then destroyed is dropped with it.
        if (StatementTask* owner = state->owner)
            QMetaObject::invokeMethod(
                owner,
                [owner] {
                    owner->m_finished = true;
                    emit owner->finished();
                },
                Qt::QueuedConnection);
    });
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
