/*
 * The window shared by the twin reader-count reports, and the now-loan window built on it.
 * ReaderCountWindow keeps a pointer to a job function and calls it on each click. A subclass
 * therefore passes only its caption, shape and function. FormShow only prepares the run, since
 * there are no inputs to fill.
 */
#include "reports/NowLoanFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QPushButton>
#include <utility>

ReaderCountWindow::ReaderCountWindow(QWidget* owner, const QString& caption, ReportShape shape,
                                     ReportJob (*job)())
    : ReportWindow(owner, caption, QSize(784, 562), std::move(shape)), m_job(job) {
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("统计"),
                        &ReaderCountWindow::btnLoanClick);
    addGrid();
    setTabOrderList({gridView(), btnLoan, btnExport});
}

void ReaderCountWindow::FormShow() {
    run().prepare();
}

void ReaderCountWindow::btnLoanClick() {
    // The job is built anew on each click; both subclasses pass a function here.
    runJob(m_job());
}

TFrmNowLoan::TFrmNowLoan(QWidget* owner)
    : ReaderCountWindow(owner, QStringLiteral("当前有借阅的读者"), NowLoanShape(), NowLoanJob) {
    setObjectName(QStringLiteral("FrmNowLoan"));
}
