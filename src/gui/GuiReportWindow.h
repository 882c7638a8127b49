#pragma once
// The common shape of a report window: rows of labels, inputs and buttons across the top
// (inputs and buttons keep to the top right, totals to the top left), the grid "sg" across the
// bottom, the export button, the first-show and close events, and the one rule for failures:
// an error that a handler does not catch ends the handler and is shown by the top-level error
// report (ReportUnhandledError); the window stays open.
//
// The report itself (statement, headers, totals) lives in the core (ReportRun); a window only
// reads its inputs, asks its report unit for the job and runs it.
//
// Every statement of a window (a run, the reader-type list) runs on a worker. Meanwhile the
// window is busy: its run and export buttons are disabled, the busy line under the top rows
// says how long the statement has been running and how many rows have come in, its stop button
// ("停止") cancels it, and the cursor over the window is the busy one. Other windows stay
// usable. When the rows are in, the grid, totals and summary are filled on the GUI thread by
// the shared course; a stopped run changes nothing and leaves a note. Closing the window
// cancels its statement.

#include "db/ADOHelper.h"
#include "report/ReportRun.h"

#include <QSize>
#include <QWidget>
#include <functional>
#include <initializer_list>

class FlowRow;
class GridView;
class ReportChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;

// Fills the date edits with the default range (one calendar month back to today).
void SetDefaultDateRange(QDateEdit* start, QDateEdit* end);

class ReportWindow : public QWidget {
    Q_OBJECT
public:
    // caption: the window title; clientSize: its client area; shape: what its runs do.
    ReportWindow(QWidget* owner, const QString& caption, const QSize& clientSize,
                 ReportShape shape);

    ReportRun& run() { return m_run; }
    ResultGrid& grid() { return m_run.grid(); }
    GridView* gridView() const { return m_gridView; }
    // The chart of the result, on the tab "图表" beside the grid's tab "表格".
    ReportChartView* chartView() const { return m_chartView; }
    // Redraws the chart from the grid as it stands (also done after each change of the grid).
    void refreshChart();
    // "导出PDF": the result as a PDF file at path.
    void exportPdf(const QString& path);

    // A statement of this window is running.
    bool isRunning() const { return m_run.isBusy(); }
    // Stops the running statement (the stop button).
    void stopRun();
    // The busy line's text while busy: "正在查询… 12 秒" and the rows fetched so far; with the
    // part of the run that is running ("对比期": "正在查询对比期… 12 秒").
    static QString BusyText(int seconds, int rows, const QString& stage = QString());
    static QString StoppedText(); // "查询已停止"
    // A note on the busy line, until the next statement starts: a stop, a result without rows.
    void showNote(const QString& text);

signals:
    // A statement of this window has ended and what it brought is shown (or it failed, or
    // was stopped).
    void runFinished();

protected:
    // Called once, when the window is first shown.
    virtual void FormShow() = 0;
    // Called when the window is closed: it frees itself.
    virtual void FormClose();
    // The note after a run whose result has no rows.
    virtual QString emptyResultNote() const;
    // The export button's handler: the grid "sg" into a new workbook.
    void btnExportClick();

    // ---- building the window ----
    // A row across the top; widgets added before addStretch() keep to the left, the ones
    // after it to the right. In a narrow window the row wraps onto further lines.
    FlowRow* addTopRow();
    // Adds any widget across the full width between the top rows and the grid.
    void addBody(QWidget* widget, int stretch = 0);
    // The grid "sg" across the bottom; call after the top rows and body.
    void addGrid();
    // The caption label and the value label of total i, added to a row (left side).
    QLabel* addTotal(FlowRow* row, int index);
    // A caption: it stays on the line of the input after it.
    QLabel* addLabel(FlowRow* row, const QString& text);
    // A run button calling a handler of the window, guarded.
    template <typename W>
    QPushButton* addButton(FlowRow* row, const QString& name, const QString& text,
                           void (W::*handler)()) {
        QPushButton* b = makeButton(row, name, text);
        W* self = static_cast<W*>(this);
        connectClick(b, [self, handler] { (self->*handler)(); });
        return b;
    }
    // "导出Excel" (btnExport), calling btnExportClick.
    QPushButton* addExportButton(FlowRow* row);
    QDateEdit* addDateEdit(FlowRow* row, const QString& name);
    // The date range: the caption, deStartDate, "至", deEndDate.
    void addDateRange(FlowRow* row, const QString& caption);
    QRadioButton* addRadio(FlowRow* row, const QString& name, const QString& text);
    QComboBox* addRankCombo(FlowRow* row);
    // "对比 :" and its choice cbCompare: 无 (selected), 上年同期, 上一期.
    QComboBox* addCompareChoice(FlowRow* row);
    CompareWith compareWith() const;
    void setTabOrderList(std::initializer_list<QWidget*> widgets);

    // ---- the reader-type list (windows with cbRank) ----
    void InitRank();
    QString GetRankMethod() const;
    // The selection in the words of titles ("读者类型 本科生"; empty for "全部").
    QString RankWords() const;

    // Starts a job; the window is busy until its rows are shown. Every handler (buttons, FormShow)
    // is called through a guard: an error it lets through ends it and goes to the top-level error
    // report, the window stays open.
    void runJob(const ReportJob& job) { m_run.start(job); }
    // Starts the report's job over the dates of deStartDate and deEndDate (makeJob gives the
    // job for a period), compared with the same report over the earlier period chosen in
    // cbCompare when one is chosen and the job is comparable.
    using PeriodJob = std::function<ReportJob(const QDate& from, const QDate& to)>;
    void runPeriodJob(const PeriodJob& makeJob);

    void showEvent(QShowEvent* event) override;

    // The date edits of a report over a date range (addDateRange), else nullptr.
    QDateEdit* deStartDate = nullptr;
    QDateEdit* deEndDate = nullptr;
    void closeEvent(QCloseEvent* event) override;

private:
    void setBusy(bool busy);
    void updateBusyLine();
    void statementDone();
    void showComparedTotals();
    QPushButton* makeButton(FlowRow* row, const QString& name, const QString& text);
    void connectClick(QPushButton* button, std::function<void()> handler);

    ReportRun m_run;
    QVBoxLayout* m_layout = nullptr;
    GridView* m_gridView = nullptr;
    ReportChartView* m_chartView = nullptr;
    class QTabWidget* m_tabs = nullptr;
    bool m_chartPending = false;
    QComboBox* m_rankCombo = nullptr;
    QComboBox* m_compareCombo = nullptr;
    QLabel* m_comparedTotals = nullptr; // lblCompareTotal, beside the first total
    QWidget* m_busyBar = nullptr;
    QLabel* m_busyLabel = nullptr;
    QPushButton* m_stopButton = nullptr;
    QTimer* m_busyTimer = nullptr;
    QList<QPushButton*> m_runButtons; // disabled while busy
    QList<bool> m_enabledBefore;
    bool m_shown = false;
};
