#pragma once
// "按部门分类": loans, returns or books still out per department, for one reader type or all.

#include "gui/GuiReportWindow.h"
#include "reports/LoanDepartment.h"

class QComboBox;
class QPushButton;

class TFrmLoanDepartment : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanDepartment(QWidget* owner = nullptr);

    void btnLoanClick();
    void btnRetuClick();
    void btnNotReturnClick();

protected:
    void FormShow() override;

private:
    // Runs the count of the event and shows its result (compared with an earlier period when
    // one is chosen and the count has a period); shared by the three buttons.
    void BindMethod(LoanEvent event);
    void centreOverMainWindow();

    QComboBox* cbRank;
    QComboBox* cbCompare;
    QPushButton* btnExport;
    QPushButton* btnNotReturn;
    QPushButton* btnLoan;
    QPushButton* btnRetu;
};
