#include "db/OdbcLogin.h"

#include "core/Errors.h"
#include "db/OdbcDiagnostics.h"
#include "db/QueryControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sqlext.h>

namespace {

// The login deadline is ours: the driver is given a longer one. FreeTDS, when its own login
// timeout strikes over TDS 5.0, tries to cancel and then waits for ever for an answer that
// nothing reads. Before that, while it still waits on the socket, shutting the socket down
// makes it fail at once and return.
constexpr int kDriverExtraSeconds = 30;
// How long a login given up may take to return after its socket was shut down before it is left
// to end alone.
constexpr int kReleaseMs = 500;

struct Login {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    bool stopped = false; // the user stopped the statement while it logged in
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLRETURN rc = SQL_ERROR;
    QList<DiagRecord> records;
    std::string odbc;                 // narrow: an ASCII connection string
    std::u16string wide;              // wide: one with other characters
    std::function<void()> afterwards; // for a login given up: gives the socket turn back
};

bool failed(SQLRETURN rc) {
    return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO;
}

void runLogin(const std::shared_ptr<Login>& login) {
    const SQLRETURN rc =
        login->wide.empty()
            ? SQLDriverConnect(login->dbc, nullptr,
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(login->odbc.c_str())),
                               SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)
            : SQLDriverConnectW(
                  login->dbc, nullptr,
                  reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(login->wide.c_str())), SQL_NTS,
                  nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    QList<DiagRecord> records;
    if (failed(rc))
        records = ReadDiagnostics(SQL_HANDLE_DBC, login->dbc);
    std::unique_lock<std::mutex> lock(login->mutex);
    login->rc = rc;
    login->records = records;
    login->done = true;
    if (login->abandoned) { // nobody waits any more: clean up here
        const SQLHENV env = login->env;
        const SQLHDBC dbc = login->dbc;
        login->env = SQL_NULL_HENV;
        login->dbc = SQL_NULL_HDBC;
        const std::function<void()> afterwards = std::move(login->afterwards);
        lock.unlock();
        FreeOdbcHandles(env, dbc, !failed(rc));
        if (afterwards)
            afterwards();
        return;
    }
    login->finished.notify_all();
}

QString loginFailure(const OdbcTarget& target, const QList<DiagRecord>& records) {
    const QString texts = DriverTexts(records, target.password);
    const QString why = texts.isEmpty() ? QStringLiteral("数据库驱动没有说明原因") : texts;
    for (const DiagRecord& r : records)
        if (r.state == QLatin1String("IM002"))
            return QStringLiteral("连接 %1 所需的 ODBC 驱动没有安装（%2）").arg(target.label, why);
    // settings saved before non-ASCII logins were refused
    const QString hint =
        !target.asciiLogin
            ? QStringLiteral("（登录名或密码中有非 ASCII 字符：驱动以 UTF-8 发送它们，"
                             "字符集不是 utf8 的服务器认不出；请改用只含 ASCII 字符的"
                             "登录名和密码）")
            : QString();
    return QStringLiteral("无法连接数据库服务器 %1：%2%3").arg(target.label, why, hint);
}

} // namespace

void FreeOdbcHandles(SQLHENV env, SQLHDBC dbc, bool connected) {
    if (dbc != SQL_NULL_HDBC) {
        if (connected)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

OdbcHandles LogIn(const OdbcTarget& target, QueryControl* control) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(target.loginTimeout);
    const auto cancelled = [control] { return control && control->cancelled(); };
    const auto timedOut = [&target] {
        return EDatabaseError(
            QStringLiteral("无法连接数据库服务器 %1：登录在 %2 秒内没有应答（Connect Timeout）")
                .arg(target.label)
                .arg(target.loginTimeout));
    };

    auto login = std::make_shared<Login>();
    // FreeTDS reads a narrow connection string as ISO-8859-1 and would pass a non-ASCII
    // password on encoded twice: such a string goes through the wide entry, which the driver
    // reads as UTF-16 and passes on in the client character set.
    if (target.wide())
        login->wide = target.odbc.toStdU16String();
    else
        login->odbc = target.odbc.toStdString();
    if (failed(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &login->env)))
        throw EDatabaseError(QStringLiteral("无法创建 ODBC 环境"));
    SQLSetEnvAttr(login->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (failed(SQLAllocHandle(SQL_HANDLE_DBC, login->env, &login->dbc))) {
        FreeOdbcHandles(login->env, SQL_NULL_HDBC, false);
        throw EDatabaseError(QStringLiteral("无法创建 ODBC 连接"));
    }
    const auto timeout = static_cast<SQLULEN>(target.loginTimeout + kDriverExtraSeconds);
    SQLSetConnectAttr(login->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    SQLSetConnectAttr(login->dbc, SQL_ATTR_CONNECTION_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(timeout), 0);

    // Only one login at a time looks for its socket; the wait for the turn counts as login.
    LoginSocketSearch search(target.port, until, cancelled);
    if (!search.ready()) {
        FreeOdbcHandles(login->env, login->dbc, false);
        if (cancelled())
            throw EQueryCancelled(QStringLiteral("查询已停止"));
        throw timedOut();
    }
    std::thread([login] { runLogin(login); }).detach();

    const AbortActionScope stop(control, [login] {
        {
            std::lock_guard<std::mutex> guard(login->mutex);
            login->stopped = true;
        }
        login->finished.notify_all();
    });
    std::unique_lock<std::mutex> lock(login->mutex);
    const auto doneOrStopped = [&] { return login->done || login->stopped; };
    // Look for the socket often at first (it appears within milliseconds), then less often.
    auto pause = std::chrono::milliseconds(1);
    while (!doneOrStopped() && Clock::now() < until) {
        Clock::time_point next = until;
        if (!search.found().known()) {
            lock.unlock();
            const bool found = search.find().known();
            lock.lock();
            if (!found)
                next = std::min(until, Clock::now() + pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        login->finished.wait_until(lock, next, doneOrStopped);
    }
    if (!login->done) {
        // Given up (deadline or stop): the login's socket is shut, so that it returns.
        lock.unlock();
        std::function<void()> giveTurnBack = search.handOver();
        lock.lock();
        if (login->finished.wait_for(lock, std::chrono::milliseconds(kReleaseMs),
                                     [&] { return login->done; })) {
            FreeOdbcHandles(login->env, login->dbc, !failed(login->rc));
            login->env = SQL_NULL_HENV;
            login->dbc = SQL_NULL_HDBC;
            if (giveTurnBack)
                giveTurnBack();
        } else {
            login->abandoned = true; // the login thread cleans up when it returns
            login->afterwards = std::move(giveTurnBack);
        }
        if (login->stopped)
            throw EQueryCancelled(QStringLiteral("查询已停止"));
        throw timedOut();
    }
    lock.unlock();
    search.find(); // connected now, if the login went through
    lock.lock();
    OdbcHandles handles;
    handles.env = login->env;
    handles.dbc = login->dbc;
    handles.socket = search.found();
    login->env = SQL_NULL_HENV;
    login->dbc = SQL_NULL_HDBC;
    if (failed(login->rc)) {
        const QString message = loginFailure(target, login->records);
        lock.unlock();
        FreeOdbcHandles(handles.env, handles.dbc, false);
        throw EDatabaseError(message);
    }
    SQLSetConnectAttr(handles.dbc, SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    return handles;
}
