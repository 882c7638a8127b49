#include "db/DbSession.h"

#include "core/Errors.h"
#include "db/QueryControl.h"

#include <utility>

namespace {

// Counts the rows that reach the sink it passes them to.
class CountingSink : public RowSink {
public:
    explicit CountingSink(RowSink& sink) : m_sink(sink) {}
    void begin(const QStringList& fieldNames) override { m_sink.begin(fieldNames); }
    void row(const QByteArrayView* cells) override {
        ++m_rows;
        m_sink.row(cells);
    }
    void end() override { m_sink.end(); }
    int rows() const { return m_rows; }

private:
    RowSink& m_sink;
    int m_rows = 0;
};

} // namespace

DbSession::DbSession(QString connectionString) : m_connectionString(std::move(connectionString)) {}

DbSession::~DbSession() = default;

int DbSession::logins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
}

void DbSession::close() {
    std::unique_ptr<DbConnection> connection;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connection = std::move(m_connection);
        m_proven = false;
    }
    // destroyed here: the logout
}

DbConnection& DbSession::connection(QueryControl* control) {
    if (!m_connection || !m_connection->usable()) {
        m_connection.reset();
        m_proven = false;
        m_connection = OpenConnection(m_connectionString, control);
        ++m_logins;
    }
    return *m_connection;
}

void DbSession::run(const QString& statement, RowSink& sink, QueryControl* control,
                    bool restartable) {
    RefuseWrites(m_connectionString, statement);
    std::lock_guard<std::mutex> lock(m_mutex);
    CountingSink counting(sink);
    const bool proven = m_connection && m_connection->usable() && m_proven;
    try {
        connection(control).execute(statement, counting, control);
        m_proven = true;
        return;
    } catch (const EConnectionLost&) {
        m_connection.reset();
        m_proven = false;
        // A connection that had already served the run broke: once more on a new one. A new
        // connection that breaks at once would only break again.
        if (!proven || (control && control->cancelled()) || (!restartable && counting.rows() > 0))
            throw;
    }
    connection(control).execute(statement, sink, control);
    m_proven = true;
}

QueryPtr DbSession::query(const QString& statement, QueryControl* control) {
    auto result = std::make_unique<QueryResult>();
    run(statement, *result, control, true); // begin() starts the result afresh
    return result;
}

void DbSession::execute(const QString& statement, RowSink& sink, QueryControl* control) {
    run(statement, sink, control, false);
}
