#include "db/SqliteBackend.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/ValueText.h"
#include "db/QueryControl.h"
#include "db/SqlTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace {

// Matched case-insensitively after trimming. SqliteDatabasePath drops its seven characters from
// the front of the data source to get the path.
const QLatin1String kPrefix("sqlite:");

// Pragmas that only read: those that take a table or index name, and those that may be asked
// without a value. Every other pragma, and these given a value to set, are refused.
bool isReadingPragma(const char* name, const char* argument) {
    static const char* const kWithName[] = {"table_info", "table_xinfo", "index_list",
                                            "index_info", "index_xinfo", "foreign_key_list"};
    static const char* const kWithoutValue[] = {
        "table_list",  "database_list",   "collation_list", "function_list",
        "pragma_list", "compile_options", "encoding",       "page_count",
        "page_size",   "user_version",    "schema_version", "freelist_count"};
    if (!name)
        return false;
    for (const char* a : kWithName)
        if (sqlite3_stricmp(name, a) == 0)
            return true;
    if (argument)
        return false;
    for (const char* a : kWithoutValue)
        if (sqlite3_stricmp(name, a) == 0)
            return true;
    return false;
}

// SQLite authorizer callback, installed as the constructor's last step. A denial makes prepare
// fail with SQLITE_AUTH, which Connection::fail words as a refusal. Actions not listed are
// allowed: writes are stopped by the read-only open and by the sqlite3_stmt_readonly check in
// prepare.
int authorize(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        return isReadingPragma(arg1, arg2) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

// str_replace(x, from, to): a null x gives null, and a null or empty "from" returns x unchanged. A
// null "to" counts as empty, so each match is removed. Matches are found left to right without
// overlap. For example, str_replace('aaa','aa','b') finds 0, appends "b", moves pos to 2, finds
// nothing more and appends "a", which gives "ba".
void strReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The byte count is read after sqlite3_value_text, so it is the length of the UTF-8 text that
    // the call produced, including for numeric arguments.
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int textLen = sqlite3_value_bytes(argv[0]);
    const char* from = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int fromLen = from ? sqlite3_value_bytes(argv[1]) : 0;
    if (!text || fromLen == 0) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const char* to = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const int toLen = to ? sqlite3_value_bytes(argv[2]) : 0;
    std::string out;
    out.reserve(static_cast<size_t>(textLen));
    const std::string_view s(text, static_cast<size_t>(textLen));
    const std::string_view f(from, static_cast<size_t>(fromLen));
    size_t pos = 0;
    for (;;) {
        const size_t hit = s.find(f, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(s.substr(pos, hit - pos));
        if (toLen > 0)
            out.append(to, static_cast<size_t>(toLen));
        pos = hit + f.size();
    }
    out.append(s.substr(pos));
    // SQLITE_TRANSIENT makes SQLite copy the result, because out is destroyed when the function
    // returns.
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// getdate() takes its time from the program's clock and formats it as text to the second. It is
// registered without SQLITE_DETERMINISTIC because its value changes between calls.
void getDate(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray now =
        CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    sqlite3_result_text(ctx, now.constData(), now.size(), SQLITE_TRANSIENT);
}

// Sole owner of one sqlite3 handle, so it cannot be copied. On any failure the constructor closes
// the handle before it throws EDatabaseError, so a half-opened database is never left behind.
class Connection {
public:
    explicit Connection(const QString& path) {
        const QFileInfo info(path);
        // These checks run before SQLite is asked, so a missing path or a folder is reported by
        // its name.
        if (!info.exists())
            throw EDatabaseError(QStringLiteral("SQLite 数据库文件 %1 不存在").arg(path));
        if (!info.isFile())
            throw EDatabaseError(QStringLiteral("%1 不是 SQLite 数据库文件").arg(path));
        const QByteArray file = QFile::encodeName(path);
        // NOMUTEX means the handle must not be used by two threads at once. sqlite3_interrupt is
        // the call that other threads make on it, through the cancel and deadline actions.
        const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails. Its message is preferred
            // and the handle is still closed; sqlite3_close_v2 accepts null.
            const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw EDatabaseError(QStringLiteral("无法打开 SQLite 数据库 %1：%2").arg(path, msg));
        }
        // With extended codes switched on, result codes carry extra bits above the low byte. This
        // is why fail masks each code with 0xff before comparing it.
        sqlite3_extended_result_codes(m_db, 1);
        // No database may be attached, on top of the authorizer's refusal of ATTACH.
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // Waits up to 5000 ms for a lock held elsewhere before a statement fails with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        // Read the schema now, so that a file that is no database fails here, naming it.
        char* err = nullptr;
        // This runs before the authorizer is installed, and it is the first statement that makes
        // SQLite read the file's header.
        if (sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) !=
            SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
            sqlite3_free(err);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw EDatabaseError(QStringLiteral("无法打开 SQLite 数据库 %1：%2").arg(path, msg));
        }
        // The functions are registered before the authorizer goes in, and after the file is known
        // to be a database.
        RegisterServerFunctions(m_db);
        sqlite3_set_authorizer(m_db, authorize, nullptr);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return m_db; }

    // An interrupted statement of a cancelled query ends as cancelled, not as a failure; one
    // that ran past its deadline is an error that says so.
    [[noreturn]] void fail(int rc, const QueryControl* control = nullptr,
                           const QueryDeadline* deadline = nullptr) const {
        // Cancellation is tested first, so a cancel that comes at the same moment as the deadline
        // ends as EQueryCancelled. throwIfCancelled returns without throwing when no cancel was
        // asked for, and the code then goes on to the deadline and message cases.
        if (control && (rc & 0xff) == SQLITE_INTERRUPT)
            control->throwIfCancelled();
        if (deadline && deadline->expired() && (rc & 0xff) == SQLITE_INTERRUPT)
            throw EDatabaseError(
                QStringLiteral(
                    "语句在 %1 秒内没有完成，已中止（config.ini [sybase] CommandTimeout）")
                    .arg(deadline->seconds()));
        QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        // SQLITE_AUTH comes from an authorizer denial; SQLITE_READONLY comes from a write reaching
        // the read-only handle.
        if ((rc & 0xff) == SQLITE_AUTH)
            msg = QStringLiteral("语句被拒绝：图书馆数据库以只读方式打开（%1）").arg(msg);
        else if ((rc & 0xff) == SQLITE_READONLY)
            msg = QStringLiteral("语句会修改以只读方式打开的图书馆数据库（%1）").arg(msg);
        throw EDatabaseError(msg);
    }

private:
    sqlite3* m_db = nullptr;
};

// Owns one prepared statement and finalizes it on destruction; finalizing null does nothing. out()
// is the slot that sqlite3_prepare_v3 fills.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt** out() { return &m_stmt; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The text of a cell as the engine gives it; numbers written into buf.
QByteArrayView cellText(sqlite3_stmt* stmt, int col, char* buf) {
    // Null gives a null view, which is kept apart from empty text. Integers and floats are
    // formatted into buf, which is kPlainDecimalChars bytes per column. Text points into SQLite's
    // memory and stays valid only until the next step, so fetch hands each row to the sink before
    // it steps again.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        return QByteArrayView();
    case SQLITE_INTEGER: {
        const auto r = std::to_chars(buf, buf + kPlainDecimalChars,
                                     static_cast<long long>(sqlite3_column_int64(stmt, col)));
        return QByteArrayView(buf, r.ptr - buf);
    }
    case SQLITE_FLOAT:
        return QByteArrayView(buf, PlainDecimalChars(sqlite3_column_double(stmt, col), buf));
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        const int size = sqlite3_column_bytes(stmt, col);
        return text ? QByteArrayView(text, size) : QByteArrayView("", 0);
    }
    }
}

// Virtual machine instructions between two looks at the control.
constexpr int kProgressInstructions = 10000;

// What progressCheck reads. execute replaces it at the start and end of each call, so the handler
// sees the current call's control.
struct Watch {
    const QueryControl* control = nullptr;
    const QueryDeadline* deadline = nullptr;
};

// A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT. This needs deadline to
// be set, which execute does before any statement is stepped.
int progressCheck(void* data) {
    const Watch* w = static_cast<const Watch*>(data);
    return (w->control && w->control->cancelled()) || w->deadline->expired() ? 1 : 0;
}

// Rows between two updates of the control's row count.
constexpr int kProgressRows = 4096;

// Declaration order matters: m_conn is built before m_deadline, whose interrupt action captures
// m_conn.db().
class SqliteConnection : public DbConnection {
public:
    // A commandTimeout of 0 or less falls back to QueryDeadline::kDefaultSeconds. When the
    // deadline fires, its first action interrupts this handle.
    SqliteConnection(const QString& path, int commandTimeout)
        : m_conn(path),
          m_seconds(commandTimeout > 0 ? commandTimeout : QueryDeadline::kDefaultSeconds),
          m_deadline({[db = m_conn.db()] { sqlite3_interrupt(db); }, {}, {}}) {
        // The handler runs every kProgressInstructions VM steps. It is handed &m_watch, which
        // lives as long as the connection.
        sqlite3_progress_handler(m_conn.db(), kProgressInstructions, progressCheck, &m_watch);
    }

    bool usable() const override { return true; }

    void execute(const QString& statement, RowSink& sink, QueryControl* control) override {
        // Translation happens first, so a statement that cannot be translated fails before the
        // control is looked at or any deadline is armed.
        const std::vector<TranslatedStatement> batch = TranslateForSqlite(statement);
        sqlite3* const db = m_conn.db();
        if (control)
            control->throwIfCancelled();
        // A cancel interrupts the running statement at once. sqlite3_interrupt is forgotten
        // when it comes while no statement runs, so the progress handler looks at the control
        // as well.
        const AbortActionScope abort(control, [db] { sqlite3_interrupt(db); });
        // Arms the deadline for m_seconds for the length of this call only.
        const DeadlineScope deadline(m_deadline, m_seconds);
        m_watch = Watch{control, &m_deadline};
        const Prepared prepared = prepare(batch);
        // Statements run in order. The first one with result columns is fetched, and the call
        // returns, so later statements stay unrun and are finalized with prepared. In "SELECT 1;
        // SELECT 2", only 1 is delivered.
        for (const PreparedStatement& p : prepared) {
            if (sqlite3_column_count(p.stmt->get()) > 0) {
                fetch(p.stmt->get(), p.rowLimit, sink, control);
                // The control is cleared so that it no longer affects statements of later calls.
                m_watch = Watch{nullptr, &m_deadline};
                return;
            }
            // A statement with no result columns is stepped until it reports SQLITE_DONE. Any code
            // other than SQLITE_ROW goes to fail.
            for (;;) { // a statement without a result: run it through
                const int s = sqlite3_step(p.stmt->get());
                if (s == SQLITE_DONE)
                    break;
                if (s != SQLITE_ROW)
                    m_conn.fail(s, control, &m_deadline);
            }
        }
        m_watch = Watch{nullptr, &m_deadline};
    }

private:
    struct PreparedStatement {
        std::unique_ptr<Statement> stmt;
        int rowLimit;
    };
    using Prepared = std::vector<PreparedStatement>;

    // Every statement of the batch is prepared and checked before any runs: one that would
    // write refuses the whole batch.
    Prepared prepare(const std::vector<TranslatedStatement>& batch) const {
        Prepared prepared;
        for (const TranslatedStatement& part : batch) {
            const QByteArray sql = part.sql.toUtf8();
            const char* tail = sql.constData();
            const char* const end = sql.constData() + sql.size();
            while (tail < end) {
                auto stmt = std::make_unique<Statement>();
                const char* next = nullptr;
                const int rc = sqlite3_prepare_v3(m_conn.db(), tail, static_cast<int>(end - tail),
                                                  0, stmt->out(), &next);
                if (rc != SQLITE_OK)
                    m_conn.fail(rc);
                tail = next;
                // A null statement with SQLITE_OK means that only whitespace or comments remained
                // in the part.
                if (!stmt->get()) // only blanks or comments were left
                    break;
                // The refused statement's SQL is shown on one line and cut to 200 characters.
                if (!sqlite3_stmt_readonly(stmt->get()))
                    throw EDatabaseError(QStringLiteral("语句会修改图书馆数据库，而它只供读取：%1")
                                             .arg(QString::fromUtf8(sqlite3_sql(stmt->get()))
                                                      .simplified()
                                                      .left(200)));
                prepared.push_back({std::move(stmt), part.rowLimit});
            }
        }
        return prepared;
    }

    // Sends the column names to sink.begin, each row to sink.row, and then calls sink.end. The
    // cells and numbers buffers are allocated once. Each column writes into its own
    // kPlainDecimalChars slice, so the number texts of one row do not overwrite each other.
    void fetch(sqlite3_stmt* stmt, int rowLimit, RowSink& sink, QueryControl* control) {
        const int columns = sqlite3_column_count(stmt);
        QStringList names;
        names.reserve(columns);
        for (int c = 0; c < columns; ++c)
            names.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
        sink.begin(names);
        std::vector<QByteArrayView> cells(static_cast<size_t>(columns));
        std::vector<char> numbers(static_cast<size_t>(columns) * kPlainDecimalChars);
        int rows = 0;
        for (;;) {
            // A rowLimit of 0 or less means no limit. A limit of 100 stops after 100 rows without
            // stepping again.
            if (rowLimit > 0 && rows >= rowLimit)
                break;
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                m_conn.fail(rc, control, &m_deadline);
            m_deadline.touch();
            for (int c = 0; c < columns; ++c)
                cells[static_cast<size_t>(c)] =
                    cellText(stmt, c, numbers.data() + size_t(c) * kPlainDecimalChars);
            sink.row(cells.data());
            ++rows;
            // The row count is published and cancellation checked every 4096 rows. For 10000 rows
            // that happens at 4096 and 8192, and the final count of 10000 is set after the loop.
            if (control && rows % kProgressRows == 0) {
                control->setRowsFetched(rows);
                control->throwIfCancelled();
            }
        }
        if (control)
            control->setRowsFetched(rows);
        // Reached only when the loop ends normally; a throw skips sink.end.
        sink.end();
    }

    Connection m_conn;
    const int m_seconds;
    QueryDeadline m_deadline;
    Watch m_watch;
};

} // namespace

// Leading blanks and any case are accepted, so " SQLite:x" is a SQLite data source.
bool IsSqliteDataSource(const QString& dataSource) {
    return dataSource.trimmed().startsWith(kPrefix, Qt::CaseInsensitive);
}

QString SqliteDatabasePath(const QString& dataSource) {
    // "sqlite: data/lib.db" becomes "data/lib.db", which is resolved against the executable's
    // folder. An absolute path stays as it is. A path left empty gives a null QString, which
    // OpenSqliteConnection refuses.
    const QString path = dataSource.trimmed().mid(kPrefix.size()).trimmed();
    if (path.isEmpty())
        return QString();
    // Without an application object, the current directory is the base instead.
    const QString base =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(QDir(base).absoluteFilePath(path));
}

void RegisterServerFunctions(sqlite3* db) {
    // SQLITE_INNOCUOUS is needed because the connection turns TRUSTED_SCHEMA off. Without it, the
    // functions could not be used from views or triggers.
    sqlite3_create_function_v2(db, "str_replace", 3,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               strReplace, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "getdate", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, getDate,
                               nullptr, nullptr, nullptr);
}

// The control is only checked here and not kept, so a query cancelled before opening never touches
// the file. Each execute call receives its own control.
std::unique_ptr<DbConnection> OpenSqliteConnection(const QString& path, int commandTimeout,
                                                   QueryControl* control) {
    if (path.isEmpty())
        throw EDatabaseError(
            QStringLiteral("数据源没有指定 SQLite 数据库文件（应为 sqlite:路径）"));
    if (control)
        control->throwIfCancelled();
    return std::make_unique<SqliteConnection>(path, commandTimeout);
}
