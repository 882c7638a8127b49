/*
 * Window for loans or returns per station: the total, the date range, the comparison choice and
 * the buttons above the grid. FormShow prepares the run, widens column 1 to its combined header
 * and sets the default dates. Each button gives runPeriodJob a lambda that builds LoanStationJob
 * for its event and whatever period it is handed.
 */
#include "reports/LoanStationFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

TFrmLoanStation::TFrmLoanStation(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("按借还站点分类"), QSize(784, 562), LoanStationShape()) {
    setObjectName(QStringLiteral("FrmLoanStation"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    addDateRange(top, QStringLiteral("借/还书日期 :"));
    cbCompare = addCompareChoice(top);
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书站点"),
                        &TFrmLoanStation::btnLoanClick);
    btnRetu = addButton(top, QStringLiteral("btnRetu"), QStringLiteral("还书站点"),
                        &TFrmLoanStation::btnRetuClick);
    addGrid();
    setTabOrderList({btnLoan, btnRetu, btnExport, gridView(), deStartDate, deEndDate, cbCompare});
}

void TFrmLoanStation::FormShow() {
    run().prepare();
    // The header "借书站点|还书站点" shows whole until the first run sizes the columns.
    grid().setColWidth(1, TextPixelWidth(grid().cell(1, 0)) + 3);
    SetDefaultDateRange(deStartDate, deEndDate);
}

void TFrmLoanStation::btnLoanClick() {
    // The lambda captures nothing, since the event is fixed per button and the dates come from
    // runPeriodJob.
    runPeriodJob([](const QDate& from, const QDate& to) {
        return LoanStationJob(LoanEvent::Loan, from, to);
    });
}

void TFrmLoanStation::btnRetuClick() {
    runPeriodJob([](const QDate& from, const QDate& to) {
        return LoanStationJob(LoanEvent::Return, from, to);
    });
}
