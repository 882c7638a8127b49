#pragma once
// The course of a report run, written once for every report, window and command line alike:
// the headers written before the statement is opened, the open itself, the copy into the
// grid, the rank column, the totals, the auto-size rule and an optional text summary.
//
// A report describes itself with a ReportShape (what a run does with its result) and, for each
// run, a ReportJob (the headers written before the open and the statement lines). ReportRun
// holds the grid "sg" and the current texts of the totals and of the summary.

#include "db/ADOHelper.h"
#include "report/ResultGrid.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QueryResult;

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
// numbers, ISBNs, call numbers, department codes, names, dates) stays text.
enum class ColumnKind { Text, Integer, Amount };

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

// One run: headers to write before the open (empty: leave row 0) and the statement lines.
struct ReportJob {
    QStringList headers;
    QStringList lines;
    QString statement() const; // the lines joined with CR LF
};

// ---- the run --------------------------------------------------------------------------------

class ReportRun : public QObject {
    Q_OBJECT
public:
    explicit ReportRun(ReportShape shape, QObject* parent = nullptr);

    const ReportShape& shape() const { return m_shape; }
    ResultGrid& grid() { return m_grid; }
    const ResultGrid& grid() const { return m_grid; }

    int totalCount() const { return static_cast<int>(m_totals.size()); }
    QString totalText(int index) const;
    const QStringList& summaryLines() const { return m_summary; }

    // The grid as a window shows it first: StyleGrid, the designed columns, the headers of the
    // shape and its fixed widths.
    void prepare();

    // Writes headers into row 0 from column 0. A header beyond the grid's columns is kept
    // and appears as soon as a result gives the grid that column.
    void writeHeaders(const QStringList& headers);

    // The whole course: headers, open on the kind "sybase", then show(). An error while
    // opening propagates and leaves rows, totals and summary as they were (the headers are
    // already the new ones).
    void run(const ReportJob& job);

    // The course after the open: copy, rank numbers, totals, summary, auto-size. An error in
    // computing a total propagates; the totals before it are already written.
    void show(QueryResult& result);

signals:
    void totalChanged(int index, const QString& text);
    void summaryChanged(const QStringList& lines);

private:
    void setTotal(int index, const QString& text);
    void setSummary(const QStringList& lines);
    void applyPendingHeaders();

    ReportShape m_shape;
    ResultGrid m_grid;
    QStringList m_totals;
    QStringList m_summary;
    QMap<int, QString> m_pendingHeaders;
};

// ---- totals ----------------------------------------------------------------------------------

// The text of a total before any run and after an empty result: "0", or "0.00" for an amount.
QString EmptyTotalText(TotalKind kind);
// The integer of a cell; EConvertError for text that is not a 32-bit integer.
int CellInteger(const QString& text);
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
// The reader-type filter line of the selection: empty for the last item ("全部"), otherwise
// RankFilterLine of the code before the item's first "#".
QString GetRankMethod(const ChoiceList& list);
// " and Rank = " followed by the code. A code of digits goes in as it is; any other code goes
// in as a quoted string literal, so that no code can change what the statement does.
QString RankFilterLine(const QString& code);
// What a reader type code typed on the command line may be: letters and digits.
bool IsRankCode(const QString& code);
