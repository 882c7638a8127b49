/*
 * Builds the report of readers who never borrowed. Its statement counts, per department, the
 * readers whose id appears in no loan record, highest count first. It reuses ReaderCountShape from
 * NowLoan with its own count header, and its job takes no options.
 */
#include "reports/NeverLoan.h"

#include "reports/NowLoan.h"
#include "reports/ReportCatalogue.h"

// The subquery takes every C_Loan row, returned or not, so a single loan at any time removes the
// reader from the count.
QStringList NeverLoanStatement() {
    return {
        QStringLiteral(" select po.DispName, count(p.Id) as minTotal "),
        QStringLiteral(" from C_PatronOrg po, C_Patron p "),
        QStringLiteral(" where po.Org = p.Org and p.Id  not in ( "),
        QStringLiteral(" select distinct  l.Id "),
        QStringLiteral(" from C_Loan l "),
        QStringLiteral(" )"),
        QStringLiteral(" group by po.DispName "),
        QStringLiteral(" order by minTotal desc "),
    };
}

ReportShape NeverLoanShape() {
    return ReaderCountShape(QStringLiteral("从未借阅过的读者人数"));
}

ReportJob NeverLoanJob() {
    return {QStringList(), NeverLoanStatement()};
}

namespace {
ReportJob jobFromOptions(const ReportOptions&) {
    return NeverLoanJob();
}
} // namespace

ReportEntry NeverLoanEntry() {
    return {QStringLiteral("never-loan"),
            QStringLiteral("从未借阅过的读者"),
            QStringLiteral("readers who never borrowed, per department"),
            {},
            NeverLoanShape,
            jobFromOptions};
}
