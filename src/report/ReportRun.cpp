/*
 * Runs a report's statements and shows the result in the run's grid, with its totals, its summary
 * and, for a comparison, the earlier period's columns and sums. A run is either synchronous (run,
 * runCompared) on a given or fresh DbSession, or on a StatementTask worker (start, startCompared,
 * startJobs, startQuery), and complete hands the finished task's result to the stored callback. A
 * job opens its main statement and then each of its moreLines; if the main statement throws
 * EUncarriedText, the job's labelled statement runs in its place. CompleteJob combines a job's
 * results, and showJobs joins two periods. setShown is always called before show, so the title,
 * period and file name describe the rows that are shown.
 */
#include "report/ReportRun.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Reporter.h"
#include "core/StringHelper.h"
#include "db/QueryResult.h"
#include "report/ChartData.h"
#include "report/ReportDocument.h"
#include "report/SGridHelper.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

QString ReportJob::statement() const {
    return JoinStatementLines(lines);
}

// The main statement first, then each of moreLines in order; OpenJobs opens them in the same order
// and showJobs depends on it.
QStringList ReportJob::statements() const {
    QStringList out{statement()};
    for (const QStringList& more : moreLines)
        out.append(JoinStatementLines(more));
    return out;
}

// Without a complete callback the first result is the job's own; results must hold at least one.
QueryPtr CompleteJob(const ReportJob& job, std::vector<QueryPtr>& results) {
    if (job.complete)
        return job.complete(results);
    return std::move(results.front());
}

namespace {
// Passes the rows on with one field's codes replaced by their labels.
class LabellingSink : public RowSink {
public:
    LabellingSink(RowSink& sink, const CodeLabels& labels) : m_sink(sink), m_labels(labels) {}
    void begin(const QStringList& fieldNames) override {
        m_cells.resize(static_cast<size_t>(fieldNames.size()));
        m_sink.begin(fieldNames);
    }
    void row(const QByteArrayView* cells) override {
        for (size_t f = 0; f < m_cells.size(); ++f)
            m_cells[f] = cells[f];
        // A field index outside the row (a negative one becomes a huge size_t) leaves the row as
        // it came.
        const auto field = static_cast<size_t>(m_labels.field);
        if (field < m_cells.size()) {
            // m_label owns the label's bytes so the view stays valid while the next sink reads the
            // row.
            m_label = m_labels.label(cells[field]);
            m_cells[field] = m_label;
        }
        m_sink.row(m_cells.data());
    }
    void end() override { m_sink.end(); }

private:
    RowSink& m_sink;
    const CodeLabels& m_labels;
    std::vector<QByteArrayView> m_cells;
    QByteArray m_label;
};

// Passes the rows on, each after the check has seen how many have come.
class CheckedSink : public RowSink {
public:
    CheckedSink(RowSink& sink, const ReportRun::RowCheck& check) : m_sink(sink), m_check(check) {}
    void begin(const QStringList& fieldNames) override {
        m_fields = static_cast<int>(fieldNames.size());
        m_rows = 0;
        m_sink.begin(fieldNames);
    }
    void row(const QByteArrayView* cells) override {
        // The check sees the 1-based count and the field count before the row is passed on; if it
        // throws, that row never arrives.
        m_check(++m_rows, m_fields);
        m_sink.row(cells);
    }
    void end() override { m_sink.end(); }

private:
    RowSink& m_sink;
    const ReportRun::RowCheck& m_check;
    int m_fields = 0;
    int m_rows = 0;
};
} // namespace

// If the main statement throws EUncarriedText and the job has a labelled statement and a label
// function, that statement runs instead and its rows are relabelled into a fresh QueryResult;
// otherwise the exception goes on.
QueryPtr OpenJob(const ReportJob& job, DbSession& session, QueryControl* control) {
    try {
        return session.query(job.statement(), control);
    } catch (const EUncarriedText&) {
        if (job.labelled.lines.isEmpty() || !job.labelled.label)
            throw;
    }
    auto result = std::make_unique<QueryResult>();
    LabellingSink sink(*result, job.labelled);
    session.execute(JoinStatementLines(job.labelled.lines), sink, control);
    return result;
}

void ExecuteJob(const ReportJob& job, DbSession& session, RowSink& sink, QueryControl* control) {
    try {
        session.execute(job.statement(), sink, control);
        return;
    } catch (const EUncarriedText&) { // found before anything was sent: no row reached the sink
        if (job.labelled.lines.isEmpty() || !job.labelled.label)
            throw;
    }
    LabellingSink labelling(sink, job.labelled);
    session.execute(JoinStatementLines(job.labelled.lines), labelling, control);
}

// The counter is raised before each statement opens, so busyStage can tell which one is running:
// two jobs with one moreLines each give four results and counts 1 to 4. Cancellation is checked
// after each statement.
std::vector<QueryPtr> OpenJobs(const std::vector<ReportJob>& jobs, DbSession& session,
                               QueryControl* control, std::atomic<int>* statement) {
    std::vector<QueryPtr> results;
    auto next = [&](const std::function<QueryPtr()>& open) {
        if (statement)
            statement->fetch_add(1);
        results.push_back(open());
        if (control)
            control->throwIfCancelled();
    };
    for (const ReportJob& job : jobs) {
        next([&] { return OpenJob(job, session, control); });
        for (const QStringList& more : job.moreLines)
            next([&] { return session.query(JoinStatementLines(more), control); });
    }
    return results;
}

// ---- the run --------------------------------------------------------------------------------

ReportRun::ReportRun(ReportShape shape, QObject* parent)
    : QObject(parent), m_shape(std::move(shape)), m_grid(m_shape.columns, 5) {
    // The run starts with every total at its empty text ("0" or "0.00"), so totalText has an entry
    // for each spec.
    m_grid.setName(QStringLiteral("sg"));
    for (const TotalSpec& t : m_shape.totals)
        m_totals.append(EmptyTotalText(t.kind));
}

ReportRun::~ReportRun() = default; // a running statement is cancelled with its task

// An index outside the totals gives empty text.
QString ReportRun::totalText(int index) const {
    return index >= 0 && index < m_totals.size() ? m_totals[index] : QString();
}

void ReportRun::prepare() {
    StyleGrid(m_grid);
    m_grid.setColCount(m_shape.columns);
    writeHeaders(m_shape.headers);
    for (auto it = m_shape.widths.cbegin(); it != m_shape.widths.cend(); ++it)
        m_grid.setColWidth(it.key(), it.value());
}

// Headers beyond the current columns wait in m_pendingHeaders until the grid is wide enough;
// writing a column drops any older pending header for it.
void ReportRun::writeHeaders(const QStringList& headers) {
    m_grid.beginUpdate();
    for (int c = 0; c < headers.size(); ++c) {
        if (c < m_grid.colCount()) {
            m_grid.setCell(c, 0, headers[c]);
            m_pendingHeaders.remove(c);
        } else {
            m_pendingHeaders.insert(c, headers[c]);
        }
    }
    m_grid.endUpdate();
}

void ReportRun::applyPendingHeaders() {
    // Erasing returns the next entry, so the loop can remove while it walks; headers still beyond
    // the width stay pending.
    for (auto it = m_pendingHeaders.begin(); it != m_pendingHeaders.end();) {
        if (it.key() < m_grid.colCount()) {
            m_grid.setCell(it.key(), 0, it.value());
            it = m_pendingHeaders.erase(it);
        } else {
            ++it;
        }
    }
}

void ReportRun::run(const ReportJob& job, QueryControl* control, DbSession* session) {
    // A job with more than one statement goes through runCompared without a comparison, so its
    // moreLines are opened and combined by CompleteJob.
    if (!job.single()) {
        runCompared(job, ReportJob(), CompareWith::None, control, session);
        return;
    }
    if (!job.headers.isEmpty())
        writeHeaders(job.headers);
    // The moment is taken before the statement runs, so a present-state report names the moment it
    // was asked for.
    const QDateTime at = CurrentDateTime();
    QueryPtr result;
    DbSession* on = session;
    std::unique_ptr<DbSession> own;
    if (!on) {
        own = std::make_unique<DbSession>(GetConnectionString(SybaseKind()));
        on = own.get();
    }
    // With a row check, rows are pushed through CheckedSink into a QueryResult, so the check sees
    // each row as it arrives.
    if (m_rowCheck) {
        result = std::make_unique<QueryResult>();
        CheckedSink checked(*result, m_rowCheck);
        ExecuteJob(job, *on, checked, control);
    } else {
        result = OpenJob(job, *on, control);
    }
    if (control)
        control->throwIfCancelled();
    // setShown runs before show, so the title and period already describe the new rows while show
    // emits its signals.
    setShown(job, at);
    show(*result);
}

namespace {
// The jobs of a run: the job, and the earlier period's when it is compared.
std::vector<ReportJob> jobsOfRun(const ReportJob& job, const ReportJob& earlier, CompareWith with) {
    std::vector<ReportJob> jobs{job};
    // The earlier job is added only for a chosen comparison whose spec is comparable; otherwise
    // one job is run.
    if (with != CompareWith::None && job.compare.comparable())
        jobs.push_back(earlier);
    return jobs;
}
} // namespace

void ReportRun::runCompared(const ReportJob& job, const ReportJob& earlier, CompareWith with,
                            QueryControl* control, DbSession* session) {
    const std::vector<ReportJob> jobs = jobsOfRun(job, earlier, with);
    if (!job.headers.isEmpty())
        writeHeaders(job.headers);
    const QDateTime at = CurrentDateTime();
    std::vector<QueryPtr> results;
    if (session) {
        results = OpenJobs(jobs, *session, control);
    } else {
        DbSession own(GetConnectionString(SybaseKind()));
        results = OpenJobs(jobs, own, control);
    }
    showJobs(jobs, with, results, at);
}

// Results are taken in order, 1 + moreLines per job: for job A with one moreLines and job B with
// none, results 0 and 1 go to A and result 2 goes to B.
void ReportRun::showJobs(const std::vector<ReportJob>& jobs, CompareWith with,
                         std::vector<QueryPtr>& results, const QDateTime& at) {
    // Each job's own results make the result it shows.
    std::vector<QueryPtr> shown;
    size_t next = 0;
    for (const ReportJob& j : jobs) {
        std::vector<QueryPtr> own;
        for (qsizetype k = 0; k <= j.moreLines.size() && next < results.size(); ++k)
            own.push_back(std::move(results[next++]));
        shown.push_back(CompleteJob(j, own));
    }
    const ReportJob& job = jobs.front();
    if (jobs.size() < 2) {
        setShown(job, at);
        show(*shown.front());
        return;
    }
    const ReportJob& earlier = jobs[1];
    const CompareSpec& spec = job.compare;
    QueryResult joined =
        JoinCompared(*shown[0], *shown[1], spec, MonthsBetween(earlier.from, job.from));
    const QStringList headers = ComparedHeaders();
    // The compared columns are the last of the joined result: with firstColumn 1, 8 fields and 3
    // headers they are columns 6, 7 and 8. They stay pending until show widens the grid.
    const int first = m_shape.firstColumn + joined.fieldCount() - static_cast<int>(headers.size());
    for (int i = 0; i < headers.size(); ++i)
        m_pendingHeaders.insert(first + i, headers[i]);
    ReportJob named = job;
    // JoinWords drops empty choices, so a job without choices gets no leading space.
    named.choices = JoinWords({job.choices, QStringLiteral("对比") + CompareWithWords(with)});
    setShown(named, at);
    // Set after setShown, which clears the comparison.
    m_compared = {with,
                  {earlier.from, earlier.to},
                  FieldSum(*shown[0], spec.valueField),
                  FieldSum(*shown[1], spec.valueField)};
    show(joined);
}

// The shape's kinds are cut or padded with Text to the grid width less the compared columns, then
// the three compared kinds are appended: Integer, Integer and Percent.
std::vector<ColumnKind> ReportRun::shownColumnKinds() const {
    std::vector<ColumnKind> kinds = m_shape.columnKinds;
    if (!m_compared.shown())
        return kinds;
    const int added = static_cast<int>(ComparedHeaders().size());
    kinds.resize(static_cast<size_t>(std::max(0, m_grid.colCount() - added)), ColumnKind::Text);
    kinds.insert(kinds.end(), {ColumnKind::Integer, ColumnKind::Integer, ColumnKind::Percent});
    return kinds;
}

void ReportRun::setShown(const ReportJob& job, const QDateTime& at) {
    m_compared = ComparedTotals(); // a comparison sets its own after
    m_shownChoices = job.choices;
    m_shownFrom = job.from;
    m_shownTo = job.to;
    m_shownAt = at;
}

// Caption "借阅" with choices "读者类型 教师" gives "借阅 读者类型 教师".
QString ReportRun::shownTitle(const QString& caption) const {
    return m_shownChoices.isEmpty() ? caption : caption + QLatin1Char(' ') + m_shownChoices;
}

// A period report needs both dates; otherwise the report is of the present state.
bool ReportRun::shownOverPeriod() const {
    return m_shownFrom.isValid() && m_shownTo.isValid();
}

QDateTime ReportRun::shownMoment() const {
    // Before any run it is the current moment.
    return m_shownAt.isValid() ? m_shownAt : CurrentDateTime();
}

QString ReportRun::shownPeriod() const {
    if (shownOverPeriod())
        return PeriodText(m_shownFrom, m_shownTo);
    return MomentText(shownMoment());
}

int ReportRun::shownFirstMonth() const {
    return shownOverPeriod() ? m_shownFrom.month() : 1;
}

// Spaces become underscores, e.g. "借阅_读者类型_教师_2024-03-01至2024-03-31", or "借阅_截至2024-03-31_14-05"
// for a present-state report.
QString ReportRun::shownFileName(const QString& caption) const {
    QString name = caption;
    if (!m_shownChoices.isEmpty())
        name +=
            QLatin1Char('_') + QString(m_shownChoices).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (shownOverPeriod())
        name += QLatin1Char('_') + m_shownFrom.toString(QStringLiteral("yyyy-MM-dd")) +
                QStringLiteral("至") + m_shownTo.toString(QStringLiteral("yyyy-MM-dd"));
    else
        name +=
            QStringLiteral("_截至") + shownMoment().toString(QStringLiteral("yyyy-MM-dd_HH-mm"));
    return name;
}

ReportRun::HeadersBefore ReportRun::headersNow() const {
    HeadersBefore before;
    for (int c = 0; c < m_grid.colCount(); ++c)
        before.row.append(m_grid.cell(c, 0));
    before.pending = m_pendingHeaders;
    return before;
}

void ReportRun::restoreOnStop(const ReportJob& job, const HeadersBefore& before) {
    // A stopped run puts back the headers it wrote.
    m_restoreHeaders = !job.headers.isEmpty();
    m_headersBefore = before.row;
    m_pendingBefore = before.pending;
}

bool ReportRun::start(const ReportJob& job) {
    // A job with more than one statement runs through startJobs; a busy run refuses and changes
    // nothing.
    if (!job.single())
        return startJobs({job}, CompareWith::None);
    if (isBusy())
        return false;
    // The snapshot is taken before the job's headers are written, so a stop can put the grid back.
    const HeadersBefore before = headersNow();
    if (!job.headers.isEmpty())
        writeHeaders(job.headers);
    const QDateTime at = CurrentDateTime();
    startOpen(
        [job](DbSession& session, QueryControl* control) { return OpenJob(job, session, control); },
        [this, job, at](QueryPtr result, std::exception_ptr error) {
            // The worker's error is rethrown in the done callback, to whoever called complete.
            if (error)
                std::rethrow_exception(error);
            setShown(job, at);
            show(*result);
        });
    // Called after startOpen, which clears m_restoreHeaders.
    restoreOnStop(job, before);
    return true;
}

bool ReportRun::startCompared(const ReportJob& job, const ReportJob& earlier, CompareWith with) {
    const std::vector<ReportJob> jobs = jobsOfRun(job, earlier, with);
    if (jobs.size() < 2)
        return start(job);
    return startJobs(jobs, with);
}

// Per-job statement counts, moreLines + 1 each: a comparison without moreLines gives {1, 1}.
bool ReportRun::startJobs(const std::vector<ReportJob>& jobs, CompareWith with) {
    if (isBusy())
        return false;
    const HeadersBefore before = headersNow();
    const ReportJob& job = jobs.front();
    if (!job.headers.isEmpty())
        writeHeaders(job.headers);
    const QDateTime at = CurrentDateTime();
    std::vector<int> counts;
    for (const ReportJob& j : jobs)
        counts.push_back(static_cast<int>(j.moreLines.size()) + 1);
    // Every statement on the one worker and its one connection, one after the other; the
    // results come back together.
    auto results = std::make_shared<std::vector<QueryPtr>>();
    // The worker fills the shared results and raises the shared counter; this thread reads the
    // counter through runningStatement, and reads the results only after the task has finished.
    auto statement = std::make_shared<std::atomic<int>>(0);
    startOpen(
        [jobs, results, statement](DbSession& session, QueryControl* control) {
            *results = OpenJobs(jobs, session, control, statement.get());
            return QueryPtr();
        },
        [this, jobs, with, results, at](QueryPtr, std::exception_ptr error) {
            if (error)
                std::rethrow_exception(error);
            showJobs(jobs, with, *results, at);
        });
    // Set after startOpen, which clears both.
    m_statement = statement;
    m_jobStatements = counts;
    restoreOnStop(job, before);
    return true;
}

// A bare statement: no headers written or restored, and no stage shown.
bool ReportRun::startQuery(const QString& statement, QueryDone done) {
    return startOpen(
        [statement](DbSession& session, QueryControl* control) {
            return session.query(statement, control);
        },
        std::move(done));
}

// A busy run refuses. The header and stage state is reset here; start and startJobs set their own
// afterwards. The worker opens its own DbSession from the captured connection string.
bool ReportRun::startOpen(const Open& open, QueryDone done) {
    if (isBusy())
        return false;
    // The connection string is read here: a message about it belongs to this thread.
    const QString connection = GetConnectionString(SybaseKind());
    m_restoreHeaders = false;
    m_statement.reset();
    m_jobStatements.clear();
    m_task = std::make_unique<StatementTask>([connection, open](QueryControl* control) {
        DbSession session(connection);
        return open(session, control);
    });
    m_done = std::move(done);
    connect(m_task.get(), &StatementTask::finished, this, &ReportRun::statementDone);
    m_task->start();
    emit busyChanged(true);
    return true;
}

int ReportRun::runningStatement() const {
    // Zero when idle or when the run keeps no counter.
    return m_task && m_statement ? m_statement->load() : 0;
}

// Counts {1, 1}: statement 1 gives "本期" and statement 2 gives "对比期"; counts {3} at statement 2
// give "2/3"; a single statement shows nothing.
QString ReportRun::busyStage() const {
    int total = 0;
    for (int n : m_jobStatements)
        total += n;
    const int at = runningStatement();
    if (total <= 1 || at <= 0)
        return QString();
    if (m_jobStatements.size() > 1) // a comparison: this period, then the earlier one
        return at > m_jobStatements.front() ? QStringLiteral("对比期") : QStringLiteral("本期");
    return QStringLiteral("%1/%2").arg(at).arg(total);
}

void ReportRun::cancel() {
    if (m_task)
        m_task->cancel();
}

// False while no task exists or it is still running.
bool ReportRun::complete() {
    if (!m_task || !m_task->isFinished())
        return false;
    // The task is still sending the signal that led here: it goes once that is over.
    StatementTask* task = m_task.release();
    task->deleteLater();
    // The callback is moved out first, so it can start a new run without being overwritten.
    QueryDone done = std::move(m_done);
    m_done = nullptr;
    emit busyChanged(false);
    // A stopped run never calls the callback: the header cells it saved and the pending headers
    // are put back, and stopped is emitted.
    if (task->wasCancelled()) {
        if (m_restoreHeaders) {
            m_grid.beginUpdate();
            for (int c = 0; c < m_headersBefore.size(); ++c)
                m_grid.setCell(c, 0, m_headersBefore[c]);
            m_grid.endUpdate();
            m_pendingHeaders = m_pendingBefore;
        }
        emit stopped();
        return false;
    }
    QueryPtr result = task->takeResult();
    done(std::move(result), task->error());
    return true;
}

void ReportRun::show(QueryResult& result) {
    // The grid has the result's columns, rows or not: columns an earlier run added (a
    // comparison's) go with a result that lacks them.
    if (result.fieldCount() > 0)
        m_grid.setColCount(std::max(m_shape.columns, m_shape.firstColumn + result.fieldCount()));
    // Rows go from grid row 1, starting at firstColumn; row 0 holds the headers.
    FillGridFromQuery(m_grid, result, m_shape.firstColumn, 1);
    applyPendingHeaders();
    if (m_shape.autoSize == AutoSizeRule::Always)
        AutoSizeColumns(m_grid);
    // With no records the totals go back to their empty text and the summary is cleared; there are
    // no rank numbers or skipped-row messages.
    if (result.recordCount() == 0) {
        for (int i = 0; i < totalCount(); ++i)
            setTotal(i, EmptyTotalText(m_shape.totals[static_cast<size_t>(i)].kind));
        if (m_shape.summary)
            setSummary(QStringList());
        emit rowsShown(0);
        return;
    }
    if (m_shape.rankNumbers)
        NumberRows(m_grid, 0, 1);
    // Totals read the grid's own text after filling, from row 1 to the last.
    RowTotals totals(m_shape.totals);
    for (int r = 1; r < m_grid.rowCount(); ++r)
        totals.add(r, [this, r](int column) { return m_grid.cell(column, r); });
    QStringList errors; // shown once the grid and every total are up to date
    // A failed total throws from finish, so the summary, the second auto-size and rowsShown are
    // skipped.
    totals.finish([this](int index, const QString& text) { setTotal(index, text); },
                  m_grid.rowTexts(0), &errors);
    if (m_shape.summary)
        setSummary(m_shape.summary(m_grid));
    if (m_shape.autoSize == AutoSizeRule::WithRecords)
        AutoSizeColumns(m_grid);
    for (const QString& message : errors)
        ShowError(message);
    emit rowsShown(result.recordCount());
}

void ReportRun::setTotal(int index, const QString& text) {
    // The index must be within the totals sized in the constructor.
    m_totals[index] = text;
    emit totalChanged(index, text);
}

void ReportRun::setSummary(const QStringList& lines) {
    m_summary = lines;
    emit summaryChanged(m_summary);
}

// ---- totals ----------------------------------------------------------------------------------

QString EmptyTotalText(TotalKind kind) {
    return kind == TotalKind::Amount || kind == TotalKind::AmountOfNumbers ? QStringLiteral("0.00")
                                                                           : QStringLiteral("0");
}

// Whole numbers only: "12.0" or a value beyond int fails.
int CellInteger(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

namespace {
// The text of one total over a grid column.
QString columnTotal(const ResultGrid& grid, int column, TotalKind kind, QList<int>* skippedRows) {
    // A single spec, so finish sets one text; headers are empty and skipped rows are not collected
    // by it.
    RowTotals totals({TotalSpec{QString(), QString(), kind, column}});
    QList<int> skipped;
    for (int r = 1; r < grid.rowCount(); ++r)
        totals.add(r, [&grid, r](int c) { return grid.cell(c, r); });
    QString text;
    totals.finish([&text](int, const QString& t) { text = t; }, QStringList(), nullptr);
    // The skipped rows are found again with IsCellDecimal, so the list holds every such row, not
    // just the first few; a failing Sum or Amount throws from finish before this.
    if (skippedRows && kind == TotalKind::AmountOfNumbers)
        for (int r = 1; r < grid.rowCount(); ++r)
            if (!IsCellDecimal(grid.cell(column, r)))
                skippedRows->append(r);
    return text;
}
} // namespace

QString SumColumn(const ResultGrid& grid, int column) {
    return columnTotal(grid, column, TotalKind::Sum, nullptr);
}

QString AmountColumn(const ResultGrid& grid, int column) {
    return columnTotal(grid, column, TotalKind::Amount, nullptr);
}

QString AmountOfNumbersColumn(const ResultGrid& grid, int column, QList<int>* skippedRows) {
    return columnTotal(grid, column, TotalKind::AmountOfNumbers, skippedRows);
}

// Names at most kSkippedRowsNamed rows, each by its first-column text.
QString SkippedRowsMessage(const ResultGrid& grid, int column, const QList<int>& rows) {
    QList<QPair<int, QString>> first;
    for (int i = 0; i < rows.size() && i < kSkippedRowsNamed; ++i)
        first.append({rows[i], grid.cell(0, rows[i])});
    return SkippedRowsMessage(grid.cell(column, 0), static_cast<int>(rows.size()), first);
}

QString SkippedRowsMessage(const QString& header, int count,
                           const QList<QPair<int, QString>>& first) {
    QString text = QStringLiteral("以下 %1 行的“%2”不是数字，未计入合计：").arg(count).arg(header);
    for (const auto& [row, key] : first)
        text += QStringLiteral("\n第 %1 行（%2）").arg(row).arg(key);
    // With 5 rows counted and 3 named, three row lines follow the first line, then "……".
    if (count > first.size())
        text += QStringLiteral("\n……");
    return text;
}

QString FormatAmount(double value) {
    const QLocale system;
    QString digits = QLocale::c().toString(std::fabs(value), 'f', 2); // "1234.50"
    const bool negative = value < 0 && digits != QLatin1String("0.00");
    const int point = digits.indexOf(QLatin1Char('.'));
    QString integer = digits.left(point);
    const QString fraction = digits.mid(point + 1);
    const QString group = system.groupSeparator();
    // "1234567" gets separators at 4 and then at 1: "1,234,567".
    for (int at = integer.size() - 3; at > 0; at -= 3)
        integer.insert(at, group);
    return (negative ? QStringLiteral("-") : QString()) + integer + system.decimalPoint() +
           fraction;
}
