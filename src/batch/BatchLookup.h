#pragma once
// The batch look-ups of the two batch windows, without widgets: importing a list from a
// workbook into the grid "sg", and looking every row's key up in the library database, one
// statement per row, with the counters and the elapsed-time clock. The windows and the command
// line run this very code.
//
// Both loops hand pending events to the application once before each row, so that the stop
// button (requestStop) and the rest of the program respond between rows. A run logs in once:
// every row's statement runs on the run's one connection (DbSession), each on a worker while
// the events go on being handled; the stop button cancels the running one (the row keeps what
// it had and the run ends there), and so does destroying the job. The connection is logged out
// when the run ends, however it ends.

#include "db/QueryResult.h"
#include "report/ResultGrid.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class DbSession;
class QueryControl;
class SheetCells;
class StatementTask;

// Which window: book information by accession number, or holdings check by ISBN.
enum class BatchKind { Books, Holdings };

// What the job is doing. The windows refuse a second import or run, and an export, unless
// Idle, and give the stop button its caption from it.
enum class BatchActivity { Idle, Importing, Running };

class BatchLookup : public QObject {
    Q_OBJECT
public:
    explicit BatchLookup(BatchKind kind, QObject* parent = nullptr);
    ~BatchLookup() override;

    BatchKind kind() const { return m_kind; }
    ResultGrid& grid() { return m_grid; }
    const ResultGrid& grid() const { return m_grid; }

    // What the window does when first shown: the grid's style, headers and widths.
    void FormShow();

    // The grid column that holds the key, and the first column the run writes.
    int keyColumn() const { return m_kind == BatchKind::Books ? 1 : 2; }

    // ---- the labels' texts ----
    QString totalText() const { return m_totalText; } // lblTotal
    QString yesText() const { return m_yesText; }     // lblYes
    QString noText() const { return m_noText; }       // lblNo
    QString useTimeText() const;                      // lblUseTime, "hh:mm:ss"
    static QString totalCaption() { return QStringLiteral("总导入:"); }
    QString yesCaption() const; // "已查询:" / "已馆藏:"
    QString noCaption() const;  // "待查询:" / "未馆藏:"

    // ---- cbF200 of the book window: ISBN and title too; read anew for every row ----
    bool includeTitle() const { return m_includeTitle; }
    void setIncludeTitle(bool on) { m_includeTitle = on; }

    // ---- the work ----
    BatchActivity activity() const { return m_activity; }
    bool isBusy() const { return m_activity != BatchActivity::Idle; }
    bool stopRequested() const { return m_stopRequested; }
    // The stop button: StopRequested := true and the clock stops. Takes effect between rows;
    // a row's statement that is running is cancelled.
    void requestStop();

    // Reads the workbook's active sheet and lays it into the grid (ImportSheet from its second
    // step). A workbook that cannot be read throws EWorkbookError and leaves the grid, the
    // labels and everything else as they were.
    void importFile(const QString& path);
    // Lays a sheet already read into the grid. Both do nothing while an import or a run is
    // going. A stop (requestStop) between rows leaves the rows imported so far and no more: the
    // grid ends after them and 总导入 counts them, so a run looks up only them. An import
    // clears the holdings window's 已馆藏 of the rows it fills (an earlier list's outcomes).
    void importSheet(const SheetCells& sheet);

    // Before any import there is no list to look up: the user is told so (an information box)
    // and nothing changes.
    // RunLookups (does nothing while an import or a run is going): every data row's key looked up,
    // the outcome written into its row. An error while a row's statement runs ends the run at that
    // row and is passed on; the rows done keep their outcomes, the clock stops, the job is idle
    // again.
    void runLookups();

    // ---- the clock (Timer1) ----
    bool clockRunning() const { return m_timer.isActive(); }
    QTimer& clockTimer() { return m_timer; }
    // One tick: the elapsed time plus one second, after 23:59:59 back to 00:00:00.
    void Timer1Timer();

    // ---- the statements of one row ----
    static QStringList BookStatementLines(const QString& key, bool includeTitle);
    static QStringList HoldingsStatementLines(const QString& key);

    // Copies a book look-up's result into one grid row from firstCol on: the values of each
    // field over all result rows, each distinct value once in the order found, joined by "; "
    // (a copy whose record has several call numbers shows them all in its own row). A result
    // without rows leaves the row as it was. Errors while copying are shown with ShowError.
    static void WriteJoinedResultToRow(ResultGrid& grid, QueryResult& result, int firstCol,
                                       int row);

    // N and M of a sheet: consecutive non-empty cells down column 1 and along row 1.
    static int CountDown(const SheetCells& sheet);
    static int CountAcross(const SheetCells& sheet);

signals:
    void totalChanged(const QString& text);
    void yesChanged(const QString& text);
    void noChanged(const QString& text);
    void useTimeChanged(const QString& text);
    void activityChanged(BatchActivity activity);
    // After each data row of an import or a run; lastRow is the row count minus 1.
    void rowDone(BatchActivity activity, int row, int lastRow);

private:
    class ActivityScope;
    class SessionScope;
    void setActivity(BatchActivity activity);
    void setTotal(const QString& text);
    void setYes(const QString& text);
    void setNo(const QString& text);
    // Hands pending events to the application; false when the job was destroyed meanwhile.
    bool handlePendingEvents();
    void layOutSheet(const SheetCells& sheet);
    // Runs work on a worker and hands events to the application until it is done.
    // EQueryCancelled when it was stopped; null when the job was destroyed meanwhile.
    QueryPtr onWorker(const std::function<QueryPtr(QueryControl*)>& work);
    // A row's statement on the run's connection.
    QueryPtr openOnWorker(const QString& statement);
    void bookRowStep(int row, const QString& key, int total);
    void holdingsRowStep(int row, const QString& key);

    BatchKind m_kind;
    ResultGrid m_grid;
    QString m_totalText = QStringLiteral("0");
    QString m_yesText = QStringLiteral("0");
    QString m_noText = QStringLiteral("0");
    int m_elapsedSeconds = 0;
    bool m_includeTitle = false;
    bool m_stopRequested = false;
    BatchActivity m_activity = BatchActivity::Idle;
    int m_held = 0;
    int m_notHeld = 0;
    bool m_imported = false; // a list has been imported into the grid
    QTimer m_timer;
    StatementTask* m_statement = nullptr; // the row's statement while it runs
    std::shared_ptr<DbSession> m_session; // the run's connection (shared with the worker)
};
