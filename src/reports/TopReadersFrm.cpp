/*
 * Lays out the shared ranking window in one top row: the total, a stretch, the date range, the
 * compare choice, the export button and the ranking button, with the grid below. The ranking
 * button hands the stored job function to runPeriodJob, and showing the window prepares the run
 * before setting the default dates.
 */
#include "reports/TopReadersFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <utility>

TopWindow::TopWindow(QWidget* owner, const QString& caption, ReportShape shape,
                     ReportJob (*job)(const QDate& start, const QDate& end))
    : ReportWindow(owner, caption, QSize(784, 562), std::move(shape)), m_job(job) {
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    addDateRange(top, QStringLiteral("借/还书日期 :"));
    cbCompare = addCompareChoice(top);
    btnExport = addExportButton(top);
    btnTop =
        addButton(top, QStringLiteral("btnTop"), QStringLiteral("排行榜"), &TopWindow::btnTopClick);
    addGrid();
    // Tab order starts on the ranking button and ends on the dates and the compare choice.
    setTabOrderList({btnTop, btnExport, gridView(), deStartDate, deEndDate, cbCompare});
}

void TopWindow::FormShow() {
    run().prepare();
    SetDefaultDateRange(deStartDate, deEndDate);
}

void TopWindow::btnTopClick() {
    runPeriodJob(m_job);
}

TFrmTopReaders::TFrmTopReaders(QWidget* owner)
    : TopWindow(owner, QStringLiteral("读者借阅排行榜"), TopReadersShape(), TopReadersJob) {
    setObjectName(QStringLiteral("FrmTopReaders"));
}
