#pragma once
// "按借还日期分类": loans or returns of a date range per month, weekday or hour.

#include "gui/GuiReportWindow.h"
#include "reports/LoanDate.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class TFrmLoanDate : public ReportWindow {
    Q_OBJECT
public:
    explicit TFrmLoanDate(QWidget* owner = nullptr);

    void btnLoanClick();
    void btnRetuClick();

protected:
    void FormShow() override;

private:
    DateGroup group() const;
    void runEvent(LoanEvent event);

    QRadioButton* rbMonth;
    QRadioButton* rbYearMonth;
    QRadioButton* rbWeek;
    QRadioButton* rbHour;
    QComboBox* cbCompare;
    QPushButton* btnExport;
    QPushButton* btnLoan;
    QPushButton* btnRetu;
};
