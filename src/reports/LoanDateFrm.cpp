#include "reports/LoanDateFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>

TFrmLoanDate::TFrmLoanDate(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("按借还日期分类"), QSize(834, 562), LoanDateShape()) {
    setObjectName(QStringLiteral("FrmLoanDate"));
    FlowRow* top = addTopRow();
    top->addStretch();
    addDateRange(top, QStringLiteral("借/还书日期 :"));
    rbMonth = addRadio(top, QStringLiteral("rbMonth"), QStringLiteral("按月份分类"));
    rbWeek = addRadio(top, QStringLiteral("rbWeek"), QStringLiteral("按星期分类"));
    rbHour = addRadio(top, QStringLiteral("rbHour"), QStringLiteral("按小时分类"));
    rbMonth->setChecked(true);
    // The three choices stay together on one line.
    top->keepWithNext(rbMonth);
    top->keepWithNext(rbWeek);
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书统计"),
                        &TFrmLoanDate::btnLoanClick);
    btnRetu = addButton(top, QStringLiteral("btnRetu"), QStringLiteral("还书统计"),
                        &TFrmLoanDate::btnRetuClick);

    FlowRow* second = addTopRow();
    addTotal(second, 0);
    second->addStretch();
    addGrid();

    setTabOrderList(
        {btnLoan, btnRetu, btnExport, gridView(), deStartDate, deEndDate, rbMonth, rbWeek, rbHour});
}

void TFrmLoanDate::FormShow() {
    run().prepare();
    gridView()->gridModel()->setHeaderToolTip(LoanDateHeaders(DateGroup::Weekday).at(1),
                                              WeekdayKeyNote());
    SetDefaultDateRange(deStartDate, deEndDate);
}

DateGroup TFrmLoanDate::group() const {
    if (rbWeek->isChecked())
        return DateGroup::Weekday;
    if (rbHour->isChecked())
        return DateGroup::Hour;
    return DateGroup::Month;
}

void TFrmLoanDate::runEvent(LoanEvent event) {
    runJob(LoanDateJob(event, group(), deStartDate->date(), deEndDate->date()));
}

void TFrmLoanDate::btnLoanClick() {
    runEvent(LoanEvent::Loan);
}

void TFrmLoanDate::btnRetuClick() {
    runEvent(LoanEvent::Return);
}
