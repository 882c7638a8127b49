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
    // Runs a finished statement and shows its result; shared by the three buttons.
    void BindMethod(const ReportJob& job);
    void centreOverMainWindow();

    QComboBox* cbRank;
    QPushButton* btnExport;
    QPushButton* btnNotReturn;
    QPushButton* btnLoan;
    QPushButton* btnRetu;
};
