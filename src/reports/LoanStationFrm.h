#pragma once
// "按借还站点分类": loans per lending station or returns per returning station.

#include "gui/GuiReportWindow.h"
#include "reports/LoanStation.h"

class QComboBox;
class QPushButton;

class TFrmLoanStation : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanStation(QWidget* owner = nullptr);

    void btnLoanClick();
    void btnRetuClick();

protected:
    void FormShow() override;

private:
    QComboBox* cbCompare;
    QPushButton* btnExport;
    QPushButton* btnLoan;
    QPushButton* btnRetu;
};
