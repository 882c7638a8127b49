#pragma once
// "借阅数量分布(未还图书)": readers with books out now and how many hold 1, 2, 3 … books.

#include "gui/GuiReportWindow.h"
#include "reports/LoanDistribute.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TFrmLoanDistribute : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanDistribute(QWidget* owner = nullptr);

    void btnStatClick();

protected:
    void FormShow() override;

private:
    QComboBox* cbRank;
    QPushButton* btnExport;
    QPushButton* btnStat;
    QPlainTextEdit* memList;
};
