#include "reports/LoanBookClassFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QDateEdit>
#include <QPushButton>

TFrmLoanBookClass::TFrmLoanBookClass(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("按中图法分类"), QSize(624, 442), LoanBookClassShape()) {
    setObjectName(QStringLiteral("FrmLoanBookClass"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    addDateRange(top, QStringLiteral("借书日期 :"));
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书统计"),
                        &TFrmLoanBookClass::btnLoanClick);
    addGrid();
    setTabOrderList({btnLoan, gridView(), btnExport, deStartDate, deEndDate});
}

void TFrmLoanBookClass::FormShow() {
    run().prepare();
    SetDefaultDateRange(deStartDate, deEndDate);
}

void TFrmLoanBookClass::btnLoanClick() {
    runJob(LoanBookClassJob(deStartDate->date(), deEndDate->date()));
}
