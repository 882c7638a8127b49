#pragma once
// "按中图法分类": loans of a date range per book class.

#include "gui/GuiReportWindow.h"
#include "reports/LoanBookClass.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class TFrmLoanBookClass : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanBookClass(QWidget* owner = nullptr);

    void btnLoanClick();

protected:
    void FormShow() override;

private:
    QCheckBox* cbPerCopy;
    QComboBox* cbCompare;
    QPushButton* btnExport;
    QPushButton* btnLoan;
};
