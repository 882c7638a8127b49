#pragma once
// "按中图法分类": loans of a date range per book class.

#include "gui/GuiReportWindow.h"
#include "reports/LoanBookClass.h"

class QPushButton;

class TFrmLoanBookClass : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanBookClass(QWidget* owner = nullptr);

    void btnLoanClick();

protected:
    void FormShow() override;

private:
    QPushButton* btnExport;
    QPushButton* btnLoan;
};
