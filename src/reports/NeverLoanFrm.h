#pragma once
// "从未借阅过的读者": readers who never borrowed, per department.

#include "reports/NeverLoan.h"
#include "reports/NowLoanFrm.h"

class TFrmNeverLoan : public ReaderCountWindow {
    Q_OBJECT
public:
    explicit TFrmNeverLoan(QWidget* owner = nullptr);
};
