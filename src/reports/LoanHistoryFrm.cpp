/*
 * Window for the loan history: a row with the total, the date range and the export, loan and
 * return buttons above the grid. FormShow prepares the run, sets fixed column widths, then sets
 * the default dates. Each button builds LoanHistoryJob for its event from the two date inputs.
 */
#include "reports/LoanHistoryFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"

#include <QDateEdit>
#include <QPushButton>

TFrmLoanHistory::TFrmLoanHistory(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("借还历史记录"), QSize(784, 562), LoanHistoryShape()) {
    setObjectName(QStringLiteral("FrmLoanHistory"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    addDateRange(top, QStringLiteral("借/还书日期 :"));
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书历史"),
                        &TFrmLoanHistory::btnLoanClick);
    btnRetu = addButton(top, QStringLiteral("btnRetu"), QStringLiteral("还书历史"),
                        &TFrmLoanHistory::btnRetuClick);
    addGrid();
    setTabOrderList({btnLoan, btnExport, btnRetu, gridView(), deStartDate, deEndDate});
}

void TFrmLoanHistory::FormShow() {
    run().prepare();
    // Widths that fit the usual contents: two times "yyyy-MM-dd hh:mm:ss", a card number, a
    // name, a title and a call number. Runs leave the widths alone.
    const int widths[] = {136, 136, 90, 64, 224, 100};
    // The six widths match the shape's six columns; the array and the loop bound have to change
    // with them.
    for (int c = 0; c < 6; ++c)
        grid().setColWidth(c, widths[c]);
    SetDefaultDateRange(deStartDate, deEndDate);
}

void TFrmLoanHistory::btnLoanClick() {
    // The dates are read at click time; a start after the end is passed on as it is.
    runJob(LoanHistoryJob(LoanEvent::Loan, deStartDate->date(), deEndDate->date()));
}

void TFrmLoanHistory::btnRetuClick() {
    runJob(LoanHistoryJob(LoanEvent::Return, deStartDate->date(), deEndDate->date()));
}
