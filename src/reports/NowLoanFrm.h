#pragma once
// "当前有借阅的读者": readers with a book out now, per department. The window of its twin,
// "从未借阅过的读者" (NeverLoanFrm.h), is built on the same ReaderCountWindow.

#include "gui/GuiReportWindow.h"
#include "reports/NowLoan.h"

class QPushButton;

// The twins' window: the total, the export and run buttons, the grid; no inputs.
class ReaderCountWindow : public ReportWindow {
    Q_OBJECT
public:
    ReaderCountWindow(QWidget* owner, const QString& caption, ReportShape shape,
                      ReportJob (*job)());

    void btnLoanClick();

protected:
    void FormShow() override;

private:
    ReportJob (*m_job)();
    QPushButton* btnExport;
    QPushButton* btnLoan;
};

class TFrmNowLoan : public ReaderCountWindow {
    Q_OBJECT
public:
    explicit TFrmNowLoan(QWidget* owner = nullptr);
};
