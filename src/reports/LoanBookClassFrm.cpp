/*
 * The window for "按中图法分类": a total, a loan date range, the 册均借阅 check box, a compare choice,
 * export and 借书统计 above the grid. A click runs LoanBookClassJob for the chosen period, with the
 * box's state.
 */
#include "reports/LoanBookClassFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

TFrmLoanBookClass::TFrmLoanBookClass(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("按中图法分类"), QSize(624, 442), LoanBookClassShape()) {
    setObjectName(QStringLiteral("FrmLoanBookClass"));
    FlowRow* top = addTopRow();
    addTotal(top, 0);
    top->addStretch();
    addDateRange(top, QStringLiteral("借书日期 :"));
    cbPerCopy = new QCheckBox(QStringLiteral("册均借阅"), this);
    cbPerCopy->setObjectName(QStringLiteral("cbPerCopy"));
    cbPerCopy->setToolTip(QStringLiteral("增加一列“册均借阅”：该类的借阅次数 ÷ 该类的馆藏册数"
                                         "（各馆合计），看出哪些类常被借阅、哪些少人问津"));
    top->addWidget(cbPerCopy);
    cbCompare = addCompareChoice(top);
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书统计"),
                        &TFrmLoanBookClass::btnLoanClick);
    addGrid();
    setTabOrderList({btnLoan, gridView(), btnExport, deStartDate, deEndDate, cbPerCopy, cbCompare});
}

void TFrmLoanBookClass::FormShow() {
    run().prepare();
    // The dates are set on every show.
    SetDefaultDateRange(deStartDate, deEndDate);
}

void TFrmLoanBookClass::btnLoanClick() {
    // The box is read at the click and captured by value, so the job made for the period uses this
    // state.
    const bool perCopy = cbPerCopy->isChecked();
    runPeriodJob([perCopy](const QDate& from, const QDate& to) {
        return LoanBookClassJob(from, to, perCopy);
    });
}
