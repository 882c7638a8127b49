#pragma once
// What the two batch windows share: the red note, the counters (总导入, 已查询/已馆藏,
// 待查询/未馆藏, 查询用时), the buttons 1.导入数据, 2.查询…, 停止 and 导出Excel, the grid "sg"
// across the bottom, the file dialog and the clock. The import and the run themselves live in
// BatchLookup (no widgets), which the command line runs as well.
//
// While an import or a run is going, a second import or run and the export are refused (their
// buttons are disabled) and the stop button is enabled with "停止导入" or "停止查询". Closing
// the window then stops the work first and closes once it has ended, so the window is never
// destroyed under a running loop. An error ends the work cleanly: it is shown by the top-level
// error report, the stop button rests with "停止" and the clock stops.

#include "batch/BatchLookup.h"

#include <QWidget>
#include <functional>

class GridView;
class FlowRow;
class QLabel;
class QPushButton;
class QVBoxLayout;

class BatchWindow : public QWidget {
    Q_OBJECT
public:
    BatchLookup& job() { return m_job; }
    ResultGrid& grid() { return m_job.grid(); }
    GridView* gridView() const { return m_gridView; }

    // OpenDialog1: title "选择Excel", the filters "Excel 97-2003(*.xls)" and "Excel 2007(*.xlsx)",
    // the second preselected. Tests set a chooser that returns a file name (empty: cancelled)
    // instead of showing the dialog; an empty function restores the dialog.
    using FileChooser = std::function<QString(QWidget* parent)>;
    static void SetFileChooser(FileChooser chooser);
    static QString ChooseWorkbook(QWidget* parent);

protected:
    BatchWindow(QWidget* owner, BatchKind kind, const QString& objectName, const QString& caption,
                const QString& note, const QString& checkCaption);

    // A row between the note and the counters, for the window's own options.
    FlowRow* optionsRow() const { return m_optionsRow; }

    // The handlers shared by both windows.
    void btnImportToSGClick();
    void RunLookups();
    void StopWork();
    void btnExportToExcelClick();

    // Calls a handler through the guard: an error it lets through goes to the top-level error
    // report and the window stays open.
    void guarded(const std::function<void()>& handler);
    void connectClick(QPushButton* button, std::function<void()> handler);

    QPushButton* m_btnImportToSG = nullptr;
    QPushButton* m_btnCheck = nullptr;
    QPushButton* m_btnBreak = nullptr;
    QPushButton* m_btnExportToExcel = nullptr;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* addCounter(FlowRow* row, const QString& caption, const QString& name,
                       const QString& value);
    void activityChanged(BatchActivity activity);
    void closeWhenIdle();

    BatchLookup m_job;
    FlowRow* m_optionsRow = nullptr;
    GridView* m_gridView = nullptr;
    int m_handlerDepth = 0;
    bool m_closePending = false;
    bool m_shown = false;
};
