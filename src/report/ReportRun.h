#pragma once
// The course of a report run, written once for every report, window and command line alike:
// the headers written before the statement is opened, the open itself, the copy into the
// grid, the rank column, the totals, the auto-size rule and an optional text summary.
//
// A report describes itself with a ReportShape (what a run does with its result) and, for each
// run, a ReportJob (the headers written before the open and the statement lines). ReportRun
// holds the grid "sg" and the current texts of the totals and of the summary.
//
// The command line runs the course on its own thread (run()). A window starts it (start()): the
// statement is opened on a worker while the window stays alive, and when the rows are in the
// window calls complete() on its own thread, which shows them by the very same course. One
// statement at a time per run; a cancelled statement changes nothing. A run of several
// statements (a comparison's earlier period, a result made of two counts) opens them one after
// the other on one connection: one busy state and one stop for all of them.

#include "db/ADOHelper.h"
#include "db/DbSession.h"
#include "report/Comparison.h"
#include "report/ResultGrid.h"
#include "report/StatementTask.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// ---- what a run does with its result -------------------------------------------------------

enum class TotalKind {
    Sum,    // sum of the integer texts of a column over the data rows
    Count,  // number of records of the result
    Amount, // sum of the decimal texts of a column, written "###,#0.00"
    // Like Amount, but a cell that is not a number (an empty balance) is left out of the sum
    // instead of stopping it; the rows left out are named in one ShowError message after the
    // run, so that the total always belongs to the rows shown beside it.
    AmountOfNumbers,
};

struct TotalSpec {
    QString labelName; // objectName of the value label: "lblTotal", "lblTotalLoanBooks" …
    QString caption;   // the plain label before it: "总计:" …
    TotalKind kind = TotalKind::Sum;
    int column = -1; // the column of a sum or an amount
};

enum class AutoSizeRule {
    Never,       // the widths stay as they are
    WithRecords, // AutoSizeColumns after the totals, when the result has records
    Always,      // AutoSizeColumns right after the copy, also for an empty result
};

// What a column holds, for outputs that keep numbers as numbers (workbooks): a count, a rank
// or a key number as an integer, a balance as an amount; everything else (card and accession
// numbers, ISBNs, call numbers, department codes, names, dates) stays text. A column of totals
// from several reports holds each as its window writes it: an integer, or an amount with two
// decimals and thousands separators. A change in per cent ("12.5%") is a percentage.
enum class ColumnKind { Text, Integer, Amount, Total, Percent };

// Summary lines computed from the filled grid (only called when the result has records).
using SummaryFunction = QStringList (*)(const ResultGrid& grid);

struct ReportShape {
    int columns = 3;       // columns of the grid when the window opens
    QStringList headers;   // row 0 written when the window opens (may be empty)
    QMap<int, int> widths; // fixed column widths set when the window opens
    int firstColumn = 0;   // where the result's first field goes (1 leaves room for the rank)
    bool rankNumbers = false;
    std::vector<TotalSpec> totals;
    AutoSizeRule autoSize = AutoSizeRule::WithRecords;
    SummaryFunction summary = nullptr;
    // The kind of each grid column from column 0; columns beyond the list are text.
    std::vector<ColumnKind> columnKinds;
};

// How a run still gives its grid where the server's character set cannot carry a text of the
// statement (the arrears' Chinese status labels on a big5 server): the statement with that
// column left as the codes, and the label of each code, which the program writes itself.
struct CodeLabels {
    QStringList lines;                               // empty: the job has no such form
    int field = -1;                                  // the result field that holds the codes
    std::function<QByteArray(QByteArrayView)> label; // a code's text -> the label, UTF-8
};

// One run: headers to write before the open (empty: leave row 0) and the statement lines.
struct ReportJob {
    QStringList headers;
    QStringList lines;
    // What the rows will be of, for titles and file names: the words of the choices made
    // ("借书 按月份", "未还 读者类型 本科生"; empty when there are none) and the date range the
    // statement counts over (invalid when it counts the present state, whatever dates the
    // window's inputs hold).
    QString choices = QString();
    QDate from = QDate();
    QDate to = QDate();
    // Further statements of the same run, each opened when the one before has its rows: all on
    // one worker, one busy state and one stop for all of them.
    QList<QStringList> moreLines = QList<QStringList>();
    // Makes the result shown from the results of lines and moreLines, in that order (called on
    // the thread that shows the rows); none: the result of lines as it is.
    std::function<QueryPtr(std::vector<QueryPtr>& results)> complete = nullptr;
    // How the result is compared with the same report over an earlier period (not comparable
    // when the job counts the present state).
    CompareSpec compare = CompareSpec();
    CodeLabels labelled = CodeLabels(); // for a server that cannot carry the text of `lines`
    QString statement() const;          // the lines joined with CR LF
    QStringList statements() const;     // every statement of the run, lines first
    // The job gives its result from one statement as it comes (no moreLines, no complete).
    bool single() const { return moreLines.isEmpty() && !complete; }
};

// Opens a job's statement on the session: the statement as it stands wherever the server can
// carry its text, else its labelled form (the same grid). Throws as DbSession::query does.
QueryPtr OpenJob(const ReportJob& job, DbSession& session, QueryControl* control = nullptr);
// The same with the rows delivered into a sink as they come.
void ExecuteJob(const ReportJob& job, DbSession& session, RowSink& sink,
                QueryControl* control = nullptr);

// ---- the rows of a run as they pass --------------------------------------------------------

// The totals of a shape, computed row by row over the grid's data rows (a count, the sum of a
// column's integers, the sum of its amounts). The same rules whether the rows go into a grid or
// straight into an output: a cell that is not a number stops its total (the error is thrown by
// finish(), after the totals before it are written), or, for AmountOfNumbers, is left out and
// named (the first ten of them, by row number and the text of the row's first cell).
class RowTotals {
public:
    explicit RowTotals(const std::vector<TotalSpec>& specs);
    // Grid row `row` (from 1); cell(column) is the text of one of its grid columns.
    void add(int row, const std::function<QString(int column)>& cell);
    int rows() const { return m_rows; }
    // The texts of the totals in order, each given to set(index, text); the error of a total
    // that failed is thrown once the totals before it are given. The names of the rows left
    // out of an AmountOfNumbers total go to *skipped (one message per total), when given.
    void finish(const std::function<void(int index, const QString& text)>& set,
                const QStringList& headers, QStringList* skipped) const;

private:
    struct Total {
        TotalSpec spec;
        qint64 sum = 0;
        double amount = 0;
        QString error; // the cell that stopped it
        int skipped = 0;
        QList<QPair<int, QString>> firstSkipped; // grid row, text of its first cell
    };
    std::vector<Total> m_totals;
    int m_rows = 0;
};

// Where the rows of a run go when a command writes them as they come instead of holding them:
// row 0 (the headers, as the grid holds them) before the first data row, then each data row with
// its rank number, one cell per grid column as UTF-8. A run without records gives row 0 and the
// one empty row its grid shows.
class GridRowWriter {
public:
    virtual ~GridRowWriter() = default;
    virtual void header(const QStringList& cells) = 0;
    virtual void row(const QByteArrayView* cells, int count) = 0;
};
// Every statement of the jobs on the session, one after the other (each job's first through
// OpenJob): their results in that order. statement (may be null) is set to the number of the
// statement being opened, from 1. A stop ends the run with EQueryCancelled.
std::vector<QueryPtr> OpenJobs(const std::vector<ReportJob>& jobs, DbSession& session,
                               QueryControl* control = nullptr,
                               std::atomic<int>* statement = nullptr);
// The result a job shows, from the results of its statements in order.
QueryPtr CompleteJob(const ReportJob& job, std::vector<QueryPtr>& results);

// ---- the run --------------------------------------------------------------------------------

class ReportRun : public QObject {
    Q_OBJECT
public:
    explicit ReportRun(ReportShape shape, QObject* parent = nullptr);
    ~ReportRun() override;

    const ReportShape& shape() const { return m_shape; }
    ResultGrid& grid() { return m_grid; }
    const ResultGrid& grid() const { return m_grid; }

    // What the rows shown are of, whatever the inputs say now: the caption with the choices of
    // their job ("按借还日期分类 借书 按月份"), their period ("2026-11-01 至 2026-11-30"; for
    // a report of the present state "截至 " and the moment the run started,
    // "截至 2026-11-30 14:05") and a file name of both
    // ("按借还日期分类_借书_按月份_2026-11-01至2026-11-30",
    // "当前有借阅的读者_截至2026-11-30_14-05"). Before any rows: the caption and now.
    QString shownTitle(const QString& caption) const;
    QString shownPeriod() const;
    QString shownFileName(const QString& caption) const;
    // Whether the rows shown are of a date range; the month the range starts in (1 without).
    bool shownOverPeriod() const;
    int shownFirstMonth() const;

    int totalCount() const { return static_cast<int>(m_totals.size()); }
    QString totalText(int index) const;
    const QStringList& summaryLines() const { return m_summary; }

    // The grid as a window shows it first: StyleGrid, the designed columns, the headers of the
    // shape and its fixed widths.
    void prepare();

    // Writes headers into row 0 from column 0. A header beyond the grid's columns is kept
    // and appears as soon as a result gives the grid that column.
    void writeHeaders(const QStringList& headers);

    // The whole course: headers, open on the kind "sybase" (on the session when one is given:
    // the pack runs every report on one connection), then show(). An error while opening
    // propagates and leaves rows, totals and summary as they were (the headers are already the
    // new ones). The control (may be null) lets another thread cancel the statement:
    // EQueryCancelled, and nothing but the headers changed.
    void run(const ReportJob& job, QueryControl* control = nullptr, DbSession* session = nullptr);
    // Called by run() with the rows of the result so far and its fields, as each row comes: it
    // throws to end a run whose result is not wanted after all (too long for its output).
    using RowCheck = std::function<void(int rows, int fields)>;
    void setRowCheck(RowCheck check) { m_rowCheck = std::move(check); }
    // Whether a run of the job can give its rows as they come (stream()): the rows are not
    // needed again after they pass (one statement whose result is shown as it is, no summary
    // computed from the whole grid).
    bool canStream(const ReportJob& job) const;
    // The same course with the rows handed to a writer as they come from the backend instead of
    // into the grid: the rank numbers and the totals computed as they pass, the totals set
    // after the last row. The grid keeps only its header row (and the empty row of a result
    // without records). Errors and stops as run().
    void stream(const ReportJob& job, GridRowWriter& writer, QueryControl* control = nullptr,
                DbSession* session = nullptr);
    // The same course for a job compared with the same report over an earlier period (earlier,
    // made by the same report for the period ComparedRange gives): every statement of both on
    // one connection (the session's when one is given), the two results joined by key
    // (JoinCompared) and shown as one, the totals of both periods kept (shownCompared). A job
    // that is not comparable, or with None, runs alone.
    void runCompared(const ReportJob& job, const ReportJob& earlier, CompareWith with,
                     QueryControl* control = nullptr, DbSession* session = nullptr);

    // ---- the same course with the statement on a worker (the windows) ----
    // Writes the headers and starts the open on a worker; statementDone() follows on this
    // thread. False (and nothing done) while a statement is running.
    bool start(const ReportJob& job);
    // runCompared() with the statements on a worker: both periods' statements are one run for
    // the busy state and the stop (a stop in any of them changes nothing).
    bool startCompared(const ReportJob& job, const ReportJob& earlier, CompareWith with);
    // Any other statement of the window on a worker (the reader-type list): done gets the
    // result, or the error, from complete(). Not called for a cancelled statement.
    using QueryDone = std::function<void(QueryPtr result, std::exception_ptr error)>;
    bool startQuery(const QString& statement, QueryDone done);
    // After statementDone(): a run shows its rows (show(); an error while opening is thrown
    // here, as run() throws it), a query calls its done. A cancelled statement changes nothing
    // (the headers written by start() are put back) and gives false.
    bool complete();
    // Stops the running statement; complete() follows.
    void cancel();
    bool isBusy() const { return m_task != nullptr; }
    int busySeconds() const { return m_task ? m_task->elapsedSeconds() : 0; }
    int rowsFetched() const { return m_task ? m_task->rowsFetched() : 0; }
    // While busy: which part of the run is running, in the words of a busy line: empty for a
    // run's only statement, "对比期" for the earlier period's, "2/3" for the second of three.
    QString busyStage() const;
    // The statement of the run that is running, from 1 (0 when idle).
    int runningStatement() const;

    // What the rows shown are compared with, and both periods' totals (shown() is false when
    // they are of one period).
    const ComparedTotals& shownCompared() const { return m_compared; }
    // The kind of each grid column of the rows shown: the shape's, then a comparison's.
    std::vector<ColumnKind> shownColumnKinds() const;

    // The course after the open: copy, rank numbers, totals, summary, auto-size. An error in
    // computing a total propagates; the totals before it are already written.
    void show(QueryResult& result);

signals:
    void totalChanged(int index, const QString& text);
    void summaryChanged(const QStringList& lines);
    void busyChanged(bool busy);
    // The running statement has ended (rows in, failed or cancelled): call complete().
    void statementDone();
    // complete() found the statement cancelled.
    void stopped();
    // show() has shown the rows of a result with this many records.
    void rowsShown(int records);

private:
    using Open = std::function<QueryPtr(DbSession& session, QueryControl* control)>;
    // Starts open() on a worker, on a connection of its own; done follows from complete().
    bool startOpen(const Open& open, QueryDone done);
    void setTotal(int index, const QString& text);
    void setSummary(const QStringList& lines);
    void applyPendingHeaders();
    class StreamSink;
    // The grid's columns for rows of that many fields, the headers that were waiting for them.
    void shapeColumns(int fields);
    void setShown(const ReportJob& job, const QDateTime& at);
    QDateTime shownMoment() const;
    // The course after the open for the results of a run of one or two jobs (a comparison).
    void showJobs(const std::vector<ReportJob>& jobs, CompareWith with,
                  std::vector<QueryPtr>& results, const QDateTime& at);
    bool startJobs(const std::vector<ReportJob>& jobs, CompareWith with);
    // The headers as they stand, and after a start that wrote a job's headers what a stop puts
    // back.
    struct HeadersBefore {
        QStringList row;
        QMap<int, QString> pending;
    };
    HeadersBefore headersNow() const;
    void restoreOnStop(const ReportJob& job, const HeadersBefore& before);

    ReportShape m_shape;
    RowCheck m_rowCheck;
    ResultGrid m_grid;
    QStringList m_totals;
    QStringList m_summary;
    QMap<int, QString> m_pendingHeaders;
    QString m_shownChoices; // of the job whose rows are shown
    QDate m_shownFrom, m_shownTo;
    QDateTime m_shownAt;       // when the run of the rows shown started
    ComparedTotals m_compared; // of the rows shown
    // The running run's statement (from 1), set by its worker, and the statements of its jobs.
    std::shared_ptr<std::atomic<int>> m_statement;
    std::vector<int> m_jobStatements;
    std::unique_ptr<StatementTask> m_task;
    QueryDone m_done;
    bool m_restoreHeaders = false;      // a run's start() wrote headers
    QStringList m_headersBefore;        // row 0 before them
    QMap<int, QString> m_pendingBefore; // and the headers waiting for their column
};

// ---- totals ----------------------------------------------------------------------------------

// The text of a total before any run and after an empty result: "0", or "0.00" for an amount.
QString EmptyTotalText(TotalKind kind);
// The integer of a cell; EConvertError for text that is not a 32-bit integer.
int CellInteger(const QString& text);
// The number of a decimal cell as the access layer writes it (a point) or as the system writes
// it; EConvertError for anything else. IsCellDecimal: whether it is one.
double CellDecimal(const QString& text);
bool IsCellDecimal(const QString& text);
// The rows left out of a total that a message names.
constexpr int kSkippedRowsNamed = 10;
// Sum of the integers of a column over rows 1 to row count − 1, in decimal. Each cell is a
// 32-bit integer; the sum is kept in 64 bits so that it never wraps.
QString SumColumn(const ResultGrid& grid, int column);
// Sum of the decimal texts of a column, written as FormatAmount does.
QString AmountColumn(const ResultGrid& grid, int column);
// Sum of the cells of a column that are decimal numbers, written as FormatAmount does; the
// grid rows of the other cells are added to skippedRows.
QString AmountOfNumbersColumn(const ResultGrid& grid, int column, QList<int>* skippedRows);
// The message naming the rows left out of an AmountOfNumbers total: each by its row number
// and the text of its first cell (the key of the row), at most ten of them.
QString SkippedRowsMessage(const ResultGrid& grid, int column, const QList<int>& rows);
// The same from the column's header, the number of rows left out and the first of them.
QString SkippedRowsMessage(const QString& header, int count,
                           const QList<QPair<int, QString>>& first);
// "###,#0.00" with the system's separators: at least one integer digit, thousands grouped,
// two decimals, a minus sign in front of a negative value.
QString FormatAmount(double value);

// ---- inputs shared by the report windows -----------------------------------------------------

// "yyyy-MM-dd", the form in which a date enters a statement.
QString StatementDate(const QDate& date);
// The start date with " 00:00:00" and the end date with " 23:59:59": whole days included.
QString StartOfDayText(const QDate& date);
QString EndOfDayText(const QDate& date);

// The default range of the date edits: one calendar month before today (clamped to the last
// day of that month) to today, today being CurrentDate().
QDate DefaultRangeStart();
QDate DefaultRangeEnd();

// The reader-type list: one item "Rank#DispName" per row of C_PatronRank, then "全部".
QStringList RankStatementLines();
QString AllRanksItem(); // "全部"
// Fills the list from the database (errors shown as the two-line message, the list then
// holds only "全部") and selects the last item, "全部".
void InitRank(ChoiceList& list);
// The same from a result already opened, or the error that opening it gave.
void InitRankFrom(ChoiceList& list, QueryResult* result, const std::exception_ptr& error);
// The reader-type filter line of the selection: empty for the last item ("全部"), otherwise
// RankFilterLine of the code before the item's first "#".
QString GetRankMethod(const ChoiceList& list);
// " and Rank = " followed by the code. A code of digits goes in as it is; any other code goes
// in as a quoted string literal, so that no code can change what the statement does.
QString RankFilterLine(const QString& code);
// What a reader type code typed on the command line may be: letters and digits.
bool IsRankCode(const QString& code);
// A reader type in the words of titles: "读者类型 " and the name of an item "Rank#DispName",
// or the code itself when that is all there is ("读者类型 3").
QString RankWords(const QString& itemOrCode);
// The words of the selection: empty for the last item ("全部").
QString GetRankWords(const ChoiceList& list);
// Words of a job's choices joined by blanks, the empty ones left out.
QString JoinWords(const QStringList& words);
