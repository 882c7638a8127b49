#include "batch/BatchLookup.h"

#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "db/ADOHelper.h"
#include "db/DbSession.h"
#include "db/QueryResult.h"
#include "report/SGridHelper.h"
#include "report/StatementTask.h"
#include "workbook/WorkbookReader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <exception>

namespace {
constexpr int kSecondsPerDay = 24 * 60 * 60;
} // namespace

// Logs the run's connection out when the run ends, however it ends: on a worker, the events
// going on meanwhile (a logout is one round trip; one the server does not answer is cut after a
// second). When the job was destroyed meanwhile, the last worker holding the connection logs
// it out.
class BatchLookup::SessionScope {
public:
    explicit SessionScope(BatchLookup* job) : m_job(job) {}
    ~SessionScope() {
        if (!m_job)
            return;
        std::shared_ptr<DbSession> session = std::move(m_job->m_session);
        if (!session)
            return;
        try {
            m_job->onWorker([session](QueryControl*) {
                session->close();
                return QueryPtr();
            });
        } catch (...) {
            // a stop or an error while logging out: the connection is gone either way
        }
    }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

private:
    QPointer<BatchLookup> m_job;
};

// Marks the job busy for the time of an import or a run and idle again however it ends; the
// clock stops with it. Touches nothing when the job was destroyed in the meantime.
class BatchLookup::ActivityScope {
public:
    ActivityScope(BatchLookup* job, BatchActivity activity) : m_job(job) {
        job->setActivity(activity);
    }
    ~ActivityScope() {
        if (m_job) {
            m_job->m_timer.stop();
            m_job->setActivity(BatchActivity::Idle);
        }
    }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    QPointer<BatchLookup> m_job;
};

BatchLookup::BatchLookup(BatchKind kind, QObject* parent)
    : QObject(parent), m_kind(kind), m_grid(kind == BatchKind::Books ? 5 : 2, 3) {
    m_grid.setName(QStringLiteral("sg"));
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &BatchLookup::Timer1Timer);
}

BatchLookup::~BatchLookup() {
    if (m_statement)
        m_statement->cancel(); // the row's wait ends and finds the job gone
}

void BatchLookup::FormShow() {
    StyleGrid(m_grid);
    if (m_kind == BatchKind::Books) {
        const QStringList headers{QStringLiteral("序号"), QStringLiteral("登录号"),
                                  QStringLiteral("图书分类号"), QStringLiteral("ISBN"),
                                  QStringLiteral("题名")};
        const int widths[] = {50, 90, 100, 150, 400};
        for (int c = 0; c < headers.size(); ++c) {
            m_grid.setCell(c, 0, headers[c]);
            m_grid.setColWidth(c, widths[c]);
        }
    } else {
        m_grid.setCell(0, 0, QStringLiteral("序号"));
        m_grid.setCell(1, 0, QStringLiteral("已馆藏"));
        m_grid.setColWidth(0, 50);
        m_grid.setColWidth(1, 50);
    }
}

QString BatchLookup::useTimeText() const {
    const int s = m_elapsedSeconds;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString BatchLookup::yesCaption() const {
    return m_kind == BatchKind::Books ? QStringLiteral("已查询:") : QStringLiteral("已馆藏:");
}

QString BatchLookup::noCaption() const {
    return m_kind == BatchKind::Books ? QStringLiteral("待查询:") : QStringLiteral("未馆藏:");
}

void BatchLookup::requestStop() {
    m_stopRequested = true;
    m_timer.stop();
    if (m_statement)
        m_statement->cancel();
}

void BatchLookup::Timer1Timer() {
    m_elapsedSeconds = (m_elapsedSeconds + 1) % kSecondsPerDay;
    emit useTimeChanged(useTimeText());
}

void BatchLookup::setActivity(BatchActivity activity) {
    if (m_activity == activity)
        return;
    m_activity = activity;
    emit activityChanged(activity);
}

void BatchLookup::setTotal(const QString& text) {
    m_totalText = text;
    emit totalChanged(text);
}

void BatchLookup::setYes(const QString& text) {
    m_yesText = text;
    emit yesChanged(text);
}

void BatchLookup::setNo(const QString& text) {
    m_noText = text;
    emit noChanged(text);
}

bool BatchLookup::handlePendingEvents() {
    QPointer<BatchLookup> alive(this);
    QCoreApplication::processEvents();
    return !alive.isNull();
}

// ---- import ---------------------------------------------------------------------------------

int BatchLookup::CountDown(const SheetCells& sheet) {
    int n = 0;
    while (!sheet.cell(n + 1, 1).isEmpty())
        ++n;
    return n;
}

int BatchLookup::CountAcross(const SheetCells& sheet) {
    int m = 0;
    while (!sheet.cell(1, m + 1).isEmpty())
        ++m;
    return m;
}

void BatchLookup::importFile(const QString& path) {
    if (isBusy())
        return;
    m_stopRequested = false;
    QPointer<BatchLookup> alive(this);
    QString note;
    {
        ActivityScope scope(this, BatchActivity::Importing);
        const SheetCells sheet = ReadActiveSheet(path); // the grid is untouched if this fails
        note = sheet.note();
        layOutSheet(sheet);
    }
    // Which sheet was read, when it is not the one the workbook opens on.
    if (alive && !note.isEmpty())
        Reporter().infoBox(QStringLiteral("温馨提示"), note);
}

void BatchLookup::importSheet(const SheetCells& sheet) {
    if (isBusy())
        return;
    m_stopRequested = false;
    ActivityScope scope(this, BatchActivity::Importing);
    layOutSheet(sheet);
}

void BatchLookup::layOutSheet(const SheetCells& sheet) {
    QPointer<BatchLookup> alive(this);

    const int n = CountDown(sheet);
    const int m = CountAcross(sheet);
    const bool books = m_kind == BatchKind::Books;
    if (!books)
        m_grid.setColCount(m + 2);
    m_grid.setRowCount(n);
    m_imported = true;
    setTotal(QString::number(m_grid.rowCount() - 1));
    // A new list: the counters of an earlier run no longer apply.
    setYes(QStringLiteral("0"));
    setNo(QStringLiteral("0"));

    // The title row: sheet column k gives the header of grid column k (books) or k + 1.
    const int shift = books ? 0 : 1;
    for (int k = 1; k <= m; ++k)
        m_grid.setCell(k + shift, 0, sheet.cell(1, k));

    const int lastRow = m_grid.rowCount() - 1;
    for (int r = 1; r <= lastRow; ++r) {
        if (!handlePendingEvents())
            return;
        if (m_stopRequested) {
            // A stopped import holds the rows imported so far, and no more: the rows not
            // reached would be blank (or an earlier list's) keys, looked up and counted as
            // part of the list by the next run.
            m_grid.setRowCount(r);
            setTotal(QString::number(r - 1));
            break;
        }
        m_grid.setCurrentRow(r);
        m_grid.setCell(0, r, QString::number(r));
        if (books) {
            for (int k = 1; k <= 4; ++k)
                m_grid.setCell(k, r, sheet.cell(r + 1, k));
        } else {
            // An earlier run's outcome belongs to an earlier list's key.
            m_grid.setCell(1, r, QString());
            for (int k = 1; k <= m; ++k)
                m_grid.setCell(k + 1, r, sheet.cell(r + 1, k));
        }
        emit rowDone(BatchActivity::Importing, r, lastRow);
        if (!alive)
            return;
    }
}

// ---- the run --------------------------------------------------------------------------------

QStringList BatchLookup::BookStatementLines(const QString& key, bool includeTitle) {
    QStringList lines;
    if (includeTitle) {
        lines << QStringLiteral(" select cn.CallNo, b.F01x, b.F200 ")
              << QStringLiteral(" from  B_Brief b, B_CallNo cn, B_Barcode bc ")
              << QStringLiteral(" where  b.CtrlNo = cn.CtrlNo and cn.CtrlNo = bc.CtrlNo ");
    } else {
        lines << QStringLiteral(" select cn.CallNo ")
              << QStringLiteral(" from  B_CallNo cn, B_Barcode bc ")
              << QStringLiteral(" where  cn.CtrlNo = bc.CtrlNo ");
    }
    // The key is a quoted literal with its quotes doubled: it cannot end the literal.
    lines << QStringLiteral(" and bc.Barcode ='") + SqlLiteralText(key) + QStringLiteral("'");
    return lines;
}

QStringList BatchLookup::HoldingsStatementLines(const QString& key) {
    QStringList lines{QStringLiteral(" select F01x from B_Brief ")};
    if (key.contains(QLatin1Char('-')))
        lines << QStringLiteral(" where F01x ='") + SqlLiteralText(key) + QStringLiteral("'");
    else
        lines << QStringLiteral(" where Str_Replace(F01x,'-',null) ='") + SqlLiteralText(key) +
                     QStringLiteral("'");
    return lines;
}

void BatchLookup::WriteJoinedResultToRow(ResultGrid& grid, QueryResult& result, int firstCol,
                                         int row) {
    try {
        if (result.recordCount() == 0)
            return;
        const int fields = result.fieldCount();
        std::vector<QStringList> values(static_cast<size_t>(fields));
        for (result.first(); !result.eof(); result.next()) {
            for (int f = 0; f < fields; ++f) {
                const QString& v = result.value(f);
                QStringList& seen = values[static_cast<size_t>(f)];
                if (!v.isEmpty() && !seen.contains(v))
                    seen.append(v);
            }
        }
        grid.beginUpdate();
        for (int f = 0; f < fields; ++f)
            grid.setCell(firstCol + f, row,
                         values[static_cast<size_t>(f)].join(QStringLiteral("; ")));
        grid.endUpdate();
    } catch (const ETambrixError& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
}

QueryPtr BatchLookup::onWorker(const std::function<QueryPtr(QueryControl*)>& work) {
    QPointer<BatchLookup> alive(this);
    StatementTask task(work);
    QEventLoop loop;
    connect(&task, &StatementTask::finished, &loop, &QEventLoop::quit);
    m_statement = &task;
    task.start();
    loop.exec();
    if (!alive)
        return nullptr;
    m_statement = nullptr;
    if (task.wasCancelled())
        throw EQueryCancelled(QStringLiteral("查询已停止"));
    if (task.error())
        std::rethrow_exception(task.error());
    return task.takeResult();
}

QueryPtr BatchLookup::openOnWorker(const QString& statement) {
    std::shared_ptr<DbSession> session = m_session;
    return onWorker(
        [session, statement](QueryControl* control) { return session->query(statement, control); });
}

// A key holding a NUL character matches nothing the database holds, and statement text cannot
// carry it (it would end the text inside the literal): such a row is answered without a query.
static bool unmatchableKey(const QString& key) {
    return key.contains(QChar(u'\0'));
}

void BatchLookup::bookRowStep(int row, const QString& key, int total) {
    if (!unmatchableKey(key)) {
        const QStringList lines = BookStatementLines(key, m_includeTitle);
        QueryPtr query = openOnWorker(JoinStatementLines(lines));
        if (!query)
            return;
        WriteJoinedResultToRow(m_grid, *query, 2, row);
        query.reset();
    }
    setYes(QString::number(row));
    setNo(QString::number(total - row));
}

void BatchLookup::holdingsRowStep(int row, const QString& key) {
    const QStringList lines = HoldingsStatementLines(key);
    bool held = false;
    if (!unmatchableKey(key)) {
        QueryPtr query = openOnWorker(JoinStatementLines(lines));
        if (!query)
            return;
        held = query->recordCount() > 0;
    }
    if (held) {
        m_grid.setCell(1, row, QStringLiteral("是"));
        ++m_held;
    } else {
        m_grid.setCell(1, row, QStringLiteral("否"));
        ++m_notHeld;
    }
    setYes(QString::number(m_held));
    setNo(QString::number(m_notHeld));
}

void BatchLookup::runLookups() {
    if (isBusy())
        return;
    if (!m_imported) {
        Reporter().infoBox(QStringLiteral("温馨提示"),
                           QStringLiteral("还没有导入数据，请先点击“1.导入数据”选择Excel文件。"));
        return;
    }
    QPointer<BatchLookup> alive(this);
    m_stopRequested = false;
    ActivityScope scope(this, BatchActivity::Running);
    m_timer.start(); // the clock runs from here

    // One connection for the run, logged in with the first row's statement and out at the end.
    m_session = std::make_shared<DbSession>(GetConnectionString(SybaseKind()));
    const SessionScope session(this);
    const bool books = m_kind == BatchKind::Books;
    const int total = books ? m_totalText.toInt() : 0;
    m_held = 0;
    m_notHeld = 0;

    for (int r = 1; r <= m_grid.rowCount() - 1; ++r) {
        if (!handlePendingEvents())
            return;
        if (m_stopRequested)
            break;
        m_grid.setCurrentRow(r);
        const QString key = m_grid.cell(keyColumn(), r);
        try {
            if (books)
                bookRowStep(r, key, total);
            else
                holdingsRowStep(r, key);
        } catch (const EQueryCancelled&) {
            if (!alive)
                return;
            break; // stopped: the row keeps what it had
        }
        if (!alive)
            return;
        emit rowDone(BatchActivity::Running, r, m_grid.rowCount() - 1);
        if (!alive)
            return;
    }
}
