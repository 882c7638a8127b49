/*
 * The window for "按借还日期分类": a date range, four grouping radio buttons with month checked first, a
 * compare choice, export, and the 借书统计 and 还书统计 buttons; the total sits on a second row above the
 * grid. Both buttons go through runEvent, which reads the grouping at the click and runs
 * LoanDateJob for the chosen period with that event.
 */
#include "reports/LoanDateFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QComboBox>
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
    rbYearMonth = addRadio(top, QStringLiteral("rbYearMonth"), QStringLiteral("按年月分类"));
    rbYearMonth->setToolTip(QStringLiteral("每个自然月一行（2025-10、2025-11 …），按时间先后，"
                                           "没有借还的月份为 0；适合一年以上的期间"));
    rbWeek = addRadio(top, QStringLiteral("rbWeek"), QStringLiteral("按星期分类"));
    rbHour = addRadio(top, QStringLiteral("rbHour"), QStringLiteral("按小时分类"));
    rbMonth->setChecked(true);
    // The four choices stay together on one line.
    top->keepWithNext(rbMonth);
    top->keepWithNext(rbYearMonth);
    top->keepWithNext(rbWeek);
    cbCompare = addCompareChoice(top);
    btnExport = addExportButton(top);
    btnLoan = addButton(top, QStringLiteral("btnLoan"), QStringLiteral("借书统计"),
                        &TFrmLoanDate::btnLoanClick);
    btnRetu = addButton(top, QStringLiteral("btnRetu"), QStringLiteral("还书统计"),
                        &TFrmLoanDate::btnRetuClick);

    FlowRow* second = addTopRow();
    addTotal(second, 0);
    second->addStretch();
    addGrid();

    setTabOrderList({btnLoan, btnRetu, btnExport, gridView(), deStartDate, deEndDate, rbMonth,
                     rbYearMonth, rbWeek, rbHour, cbCompare});
}

void TFrmLoanDate::FormShow() {
    run().prepare();
    // The tooltip is keyed by the header text "星期" taken from LoanDateHeaders, so it lands on the
    // header that a weekday run writes.
    gridView()->gridModel()->setHeaderToolTip(LoanDateHeaders(DateGroup::Weekday).at(1),
                                              WeekdayKeyNote());
    SetDefaultDateRange(deStartDate, deEndDate);
}

DateGroup TFrmLoanDate::group() const {
    // Weekday, hour and year-month are tested in that order; month is what is left, and also the
    // result when none is checked.
    if (rbWeek->isChecked())
        return DateGroup::Weekday;
    if (rbHour->isChecked())
        return DateGroup::Hour;
    if (rbYearMonth->isChecked())
        return DateGroup::YearMonth;
    return DateGroup::Month;
}

void TFrmLoanDate::runEvent(LoanEvent event) {
    // The grouping is read once and captured by value, so the job uses the choice made at the
    // click.
    const DateGroup g = group();
    runPeriodJob(
        [event, g](const QDate& from, const QDate& to) { return LoanDateJob(event, g, from, to); });
}

void TFrmLoanDate::btnLoanClick() {
    runEvent(LoanEvent::Loan);
}

void TFrmLoanDate::btnRetuClick() {
    runEvent(LoanEvent::Return);
}
