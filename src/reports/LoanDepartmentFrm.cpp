/*
 * Counts loans, returns or books still out per department, for one reader type or all, over a date
 * range with an optional comparison period. The constructor lays out two rows of inputs and
 * buttons above the grid. FormShow centres the frame in its MDI area, prepares the run, sets the
 * default dates and fills the reader types. Each of the three buttons passes its event to
 * BindMethod. BindMethod reads the reader type filter once and gives runPeriodJob a lambda that
 * builds LoanDepartmentJob for whatever period it is handed.
 */
#include "reports/LoanDepartmentFrm.h"

#include "gui/GuiFlowRow.h"
#include "gui/GuiGridView.h"

#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {
// The inputs' background: red 211, green 182, blue 129, black text.
const char kInputStyle[] = "background-color: #d3b681; color: black;";
} // namespace

TFrmLoanDepartment::TFrmLoanDepartment(QWidget* owner)
    : ReportWindow(owner, QStringLiteral("按部门分类"), QSize(624, 442), LoanDepartmentShape()) {
    setObjectName(QStringLiteral("FrmLoanDepartment"));
    FlowRow* first = addTopRow();
    first->addStretch();
    addLabel(first, QStringLiteral("读者类型 :"));
    cbRank = addRankCombo(first);
    addDateRange(first, QStringLiteral("借/还书日期 :"));
    cbCompare = addCompareChoice(first);
    // Each pointer is cast to QWidget* because an initializer list needs elements of one type.
    for (QWidget* input : {static_cast<QWidget*>(cbRank), static_cast<QWidget*>(deStartDate),
                           static_cast<QWidget*>(deEndDate), static_cast<QWidget*>(cbCompare)})
        input->setStyleSheet(QLatin1String(kInputStyle));

    FlowRow* second = addTopRow();
    addTotal(second, 0);
    second->addStretch();
    btnExport = addExportButton(second);
    btnNotReturn = addButton(second, QStringLiteral("btnNotReturn"), QStringLiteral("未还图书统计"),
                             &TFrmLoanDepartment::btnNotReturnClick);
    btnLoan = addButton(second, QStringLiteral("btnLoan"), QStringLiteral("借书统计"),
                        &TFrmLoanDepartment::btnLoanClick);
    btnRetu = addButton(second, QStringLiteral("btnRetu"), QStringLiteral("还书统计"),
                        &TFrmLoanDepartment::btnRetuClick);
    addGrid();
    setTabOrderList({gridView(), btnLoan, btnNotReturn, btnRetu, btnExport, cbRank, deStartDate,
                     deEndDate, cbCompare});
}

void TFrmLoanDepartment::FormShow() {
    centreOverMainWindow();
    run().prepare();
    SetDefaultDateRange(deStartDate, deEndDate);
    InitRank();
}

void TFrmLoanDepartment::centreOverMainWindow() {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // With no MDI frame or no MDI area, the window stays where it is.
    if (!frame || !frame->mdiArea())
        return;
    const QRect area = frame->mdiArea()->viewport()->rect();
    QRect r = frame->geometry();
    r.moveCenter(area.center());
    // Clamped at zero so that the frame's top-left corner stays visible. For example, a frame 500
    // high centred in a viewport 400 high would get top -50 and is moved to 0.
    frame->move(std::max(0, r.left()), std::max(0, r.top()));
}

void TFrmLoanDepartment::BindMethod(LoanEvent event) {
    // The filter line and its words are read here, at click time, and captured by value. Each
    // period the lambda is called for then gets the same reader type, without reading the combo
    // box again.
    const QString rankLine = GetRankMethod();
    const QString words = RankWords();
    runPeriodJob([event, rankLine, words](const QDate& from, const QDate& to) {
        return LoanDepartmentJob(event, from, to, rankLine, words);
    });
}

void TFrmLoanDepartment::btnLoanClick() {
    BindMethod(LoanEvent::Loan);
}

void TFrmLoanDepartment::btnRetuClick() {
    BindMethod(LoanEvent::Return);
}

void TFrmLoanDepartment::btnNotReturnClick() {
    BindMethod(LoanEvent::NotReturned);
}
