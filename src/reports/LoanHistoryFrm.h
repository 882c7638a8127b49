#pragma once
// "借还历史记录": the loan records lent or returned in a date range, newest first.

#include "gui/GuiReportWindow.h"
#include "reports/LoanHistory.h"

class QPushButton;

class TFrmLoanHistory : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanHistory(QWidget* owner = nullptr);

    void btnLoanClick();
    void btnRetuClick();

protected:
    void FormShow() override;

private:
    QPushButton* btnExport;
    QPushButton* btnLoan;
    QPushButton* btnRetu;
};
