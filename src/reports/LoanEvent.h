#pragma once
// Which loan records a loan report counts: by their loan time, by their return time, or the
// ones still out.

#include <QString>

enum class LoanEvent { Loan, Return, NotReturned };

// The event in the words of titles and file names.
inline QString LoanEventWords(LoanEvent event) {
    switch (event) {
    case LoanEvent::Return:
        return QStringLiteral("还书");
    case LoanEvent::NotReturned:
        return QStringLiteral("未还");
    case LoanEvent::Loan:
        break;
    }
    return QStringLiteral("借书");
}
