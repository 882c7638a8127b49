/*
 * The never-borrowed window is ReaderCountWindow given its caption, its shape and NeverLoanJob.
 */
#include "reports/NeverLoanFrm.h"

TFrmNeverLoan::TFrmNeverLoan(QWidget* owner)
    : ReaderCountWindow(owner, QStringLiteral("从未借阅过的读者"), NeverLoanShape(), NeverLoanJob) {
    setObjectName(QStringLiteral("FrmNeverLoan"));
}
