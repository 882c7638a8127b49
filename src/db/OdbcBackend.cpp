#include "db/OdbcBackend.h"

#include "core/Errors.h"
#include "db/OdbcDiagnostics.h"
#include "db/OdbcFetch.h"
#include "db/OdbcLogin.h"
#include "db/OdbcText.h"
#include "db/QueryControl.h"
#include "db/SqlTranslator.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {

bool failed(SQLRETURN rc) {
    return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO;
}

// Session settings that results depend on, for every connection before any statement: weeks
// begin on Sunday (datepart weekday 1), date literals are read year-month-day, no row limit
// is left over.
const char kSessionSettings[] = "set datefirst 7\r\nset dateformat ymd\r\nset rowcount 0\r\n";

// A sink that keeps the first value of a one-value result.
class FirstValue : public RowSink {
public:
    void begin(const QStringList&) override {}
    void row(const QByteArrayView* cells) override {
        if (!m_seen)
            m_value = QString::fromUtf8(cells[0].data(), cells[0].size()).trimmed();
        m_seen = true;
    }
    QString value() const { return m_value; }

private:
    QString m_value;
    bool m_seen = false;
};

class StatementHandle {
public:
    explicit StatementHandle(SQLHDBC dbc) {
        if (failed(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_stmt)))
            m_stmt = SQL_NULL_HSTMT;
    }
    ~StatementHandle() {
        if (m_stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    SQLHSTMT get() const { return m_stmt; }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

class OdbcConnection : public DbConnection {
public:
    OdbcConnection(OdbcTarget target, QueryControl* control)
        : m_target(std::move(target)), m_handles(LogIn(m_target, control)),
          m_deadline({{},
                      [socket = m_handles.socket] { socket.shut(); },
                      [socket = m_handles.socket] { return socket.silentMs(); }}) {
        try {
            if (m_target.dialect == OdbcDialect::Sybase) {
                run(QLatin1String(kSessionSettings), nullptr, control);
                m_text = std::make_unique<ServerText>(serverCharset(control));
            }
        } catch (...) {
            close();
            throw;
        }
    }

    ~OdbcConnection() override { close(); }

    bool usable() const override { return m_usable; }

    void execute(const QString& statement, RowSink& sink, QueryControl* control) override {
        RefuseWriting(statement);
        const QString missing = text().uncarried(statement);
        if (!missing.isEmpty())
            throw EUncarriedText(QStringLiteral("语句中有数据库服务器 %1 的字符集 %2 "
                                                "无法表示的文字：%3")
                                     .arg(m_target.label, text().charset(), missing));
        run(statement, &sink, control);
    }

private:
    // What runs one statement: the driver's calls checked, the stop acted on between fetches.
    class Run : public FetchControl {
    public:
        Run(OdbcConnection& conn, SQLHSTMT stmt, QueryControl* control)
            : m_conn(conn), m_stmt(stmt), m_control(control) {}

        void check(SQLRETURN rc) override {
            if (rc == SQL_SUCCESS || rc == SQL_NO_DATA)
                return;
            const QList<DiagRecord> records = ReadDiagnostics(SQL_HANDLE_STMT, m_stmt);
            m_records += records;
            if (rc == SQL_SUCCESS_WITH_INFO && CauseOf(records) == DiagCause::None)
                return;
            fail(CauseOf(m_records));
        }

        void between(int rows) override {
            m_conn.m_deadline.touch();
            if (!m_control)
                return;
            m_control->setRowsFetched(rows);
            if (m_control->cancelled())
                stop();
        }

        [[noreturn]] void damaged(const QString& what) override {
            if (m_control && m_control->cancelled())
                throw EQueryCancelled(QStringLiteral("查询已停止"));
            m_conn.m_usable = false; // the rest of the answer cannot be read
            const QString texts = DriverTexts(m_records, m_conn.m_target.password);
            throw EDatabaseError(
                QStringLiteral("数据库服务器 %1 发来的数据无法读取（%2），查询没有完成")
                    .arg(m_conn.m_target.label, what) +
                (texts.isEmpty() ? QString()
                                 : QStringLiteral("（") + texts + QStringLiteral("）")));
        }

        // The statement's own cancel, on this thread: the server answers it (normally at once),
        // or the connection is cut a second after the stop. Then the stop ends the statement.
        [[noreturn]] void stop() {
            if (failed(SQLCancel(m_stmt)) || m_conn.m_deadline.released())
                m_conn.m_usable = false;
            throw EQueryCancelled(QStringLiteral("查询已停止"));
        }

        [[noreturn]] void fail(DiagCause cause) {
            if (m_control && m_control->cancelled()) {
                if (cause != DiagCause::None && cause != DiagCause::Server)
                    m_conn.m_usable = false;
                throw EQueryCancelled(QStringLiteral("查询已停止"));
            }
            if (m_conn.m_deadline.expired() || cause == DiagCause::Timeout) {
                m_conn.m_usable = false;
                throw EDatabaseError(QStringLiteral("数据库服务器 %1 在 %2 秒内没有应答，语句已中止"
                                                    "（config.ini [sybase] CommandTimeout）")
                                         .arg(m_conn.m_target.label)
                                         .arg(m_conn.m_target.commandTimeout));
            }
            if (cause == DiagCause::Unexplained || cause == DiagCause::None)
                cause = m_conn.unexplained();
            const QString message = DiagnosticsMessage(cause, m_records, m_conn.m_target.label,
                                                       m_conn.m_target.password);
            if (cause == DiagCause::Lost || cause == DiagCause::Closed) {
                m_conn.m_usable = false;
                throw EConnectionLost(message);
            }
            if (cause != DiagCause::Server && cause != DiagCause::Charset)
                m_conn.m_usable = false; // the rest of the answer cannot be read
            throw EDatabaseError(message);
        }

    private:
        OdbcConnection& m_conn;
        SQLHSTMT m_stmt;
        QueryControl* m_control;
        QList<DiagRecord> m_records;
    };

    // Sends a batch and reads every result of it: the first that has columns goes into the
    // sink (null: none is expected), a further one with columns is an error.
    void run(const QString& statement, RowSink* sink, QueryControl* control) {
        if (control)
            control->throwIfCancelled();
        if (!m_usable)
            throw EConnectionLost(
                QStringLiteral("与数据库服务器 %1 的连接已不能再用").arg(m_target.label));
        // The watch and the stop begin before the statement handle exists: freeing a handle
        // whose answer is not read to its end cancels it and reads on, which they bound as well.
        const DeadlineScope deadline(m_deadline, m_target.commandTimeout);
        const AbortActionScope abort(control, [this] { m_deadline.stopNow(); });
        StatementHandle stmt(m_handles.dbc);
        if (stmt.get() == SQL_NULL_HSTMT) {
            m_usable = false;
            throw EConnectionLost(DiagnosticsMessage(DiagCause::Lost,
                                                     ReadDiagnostics(SQL_HANDLE_DBC, m_handles.dbc),
                                                     m_target.label, m_target.password));
        }
        // The driver's own deadline: it sends the server a cancel when nothing has come for
        // that long, on the thread that waits (ours cuts the connection should that go
        // unanswered).
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_target.commandTimeout)),
                       0);
        Run run(*this, stmt.get(), control);
        send(run, stmt.get(), statement);
        bool delivered = false;
        for (;;) {
            SQLSMALLINT columns = 0;
            run.check(SQLNumResultCols(stmt.get(), &columns));
            if (columns > 0) {
                if (!sink || delivered)
                    run.damaged(QStringLiteral("发来了语句没有要的结果：又一个结果集或计算行"));
                FetchResult(stmt.get(), columns, m_target.wide(), text(), *sink, run);
                delivered = true;
            }
            run.between(control ? control->rowsFetched() : 0);
            const SQLRETURN rc = SQLMoreResults(stmt.get());
            if (rc == SQL_NO_DATA)
                break;
            run.check(rc);
        }
        m_deadline.touch();
        if (sink && delivered)
            sink->end();
    }

    void send(Run& run, SQLHSTMT stmt, const QString& statement) {
        SQLRETURN rc;
        if (m_target.wide()) { // a connection made through the wide entry takes wide statements
            text().checkWide(statement);
            std::u16string sql = statement.toStdU16String();
            rc = SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()),
                                static_cast<SQLINTEGER>(sql.size()));
        } else {
            QByteArray sql = text().encode(statement);
            rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()),
                               static_cast<SQLINTEGER>(sql.size()));
        }
        run.check(rc);
    }

    // The server's character set, as the server names it ("" when it names none or cannot
    // say).
    QString serverCharset(QueryControl* control) {
        FirstValue name;
        try {
            run(QStringLiteral("select @@client_csname"), &name, control);
        } catch (const EQueryCancelled&) {
            throw;
        } catch (const EConnectionLost&) {
            throw;
        } catch (const EDatabaseError&) {
            if (!m_usable || m_deadline.expired())
                throw;
            return QString();
        }
        return name.value();
    }

    ServerText& text() {
        if (!m_text)
            m_text = std::make_unique<ServerText>();
        return *m_text;
    }

    // What an error the driver does not explain was: the connection's socket tells whether the
    // server closed or reset it; else the driver gave up on what the server sent.
    DiagCause unexplained() const {
        switch (m_handles.socket.state()) {
        case ServerSocket::State::Reset:
            return DiagCause::Lost;
        case ServerSocket::State::ClosedByServer:
            return DiagCause::Closed;
        case ServerSocket::State::Open:
            return DiagCause::Unreadable;
        case ServerSocket::State::Unknown:
            break;
        }
        SQLUINTEGER dead = SQL_CD_FALSE;
        const SQLRETURN rc =
            SQLGetConnectAttr(m_handles.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
        return !failed(rc) && dead == SQL_CD_TRUE ? DiagCause::Lost : DiagCause::Unreadable;
    }

    // Logs out; the logout may take a second, then the connection is cut.
    void close() {
        if (m_handles.dbc == SQL_NULL_HDBC)
            return;
        if (!m_usable)
            m_handles.socket.shut();
        {
            const DeadlineScope deadline(m_deadline, 0);
            m_deadline.stopNow();
            FreeOdbcHandles(m_handles.env, m_handles.dbc, true);
        }
        m_handles.env = SQL_NULL_HENV;
        m_handles.dbc = SQL_NULL_HDBC;
    }

    OdbcTarget m_target;
    OdbcHandles m_handles;
    QueryDeadline m_deadline;
    std::unique_ptr<ServerText> m_text;
    bool m_usable = true;
};

} // namespace

std::unique_ptr<DbConnection> OpenOdbcConnection(const QHash<QString, QString>& connection,
                                                 QueryControl* control) {
    auto conn = std::make_unique<OdbcConnection>(MakeOdbcTarget(connection), control);
    if (control)
        control->throwIfCancelled();
    return conn;
}
