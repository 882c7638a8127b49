/*
 * Builds the report of readers with a book out now, and the shape that both twin reports share.
 * The statement counts, per department, the distinct readers with at least one loan whose return
 * date is null, highest count first. The job and the catalogue entry take no options.
 */
#include "reports/NowLoan.h"

#include "reports/ReportCatalogue.h"

// Column 0 is headed for the rank, and the department and the count follow in columns 1 and 2. The
// total sums column 2, so departments with 5 and 3 readers give 8.
ReportShape ReaderCountShape(const QString& countHeader) {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("排名"), QStringLiteral("院系"), countHeader};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

QStringList NowLoanStatement() {
    // distinct in the subquery means a reader with three books out counts once.
    return {
        QStringLiteral(" select po.DispName, count(p.Id) as minTotal "),
        QStringLiteral(" from C_PatronOrg po, C_Patron p "),
        QStringLiteral(" where po.Org = p.Org and p.Id in ( "),
        QStringLiteral(" select distinct  l.Id "),
        QStringLiteral(" from C_Loan l "),
        QStringLiteral(" where DateRetu is null "),
        QStringLiteral(" )"),
        QStringLiteral(" group by po.DispName "),
        QStringLiteral(" order by minTotal desc "),
    };
}

ReportShape NowLoanShape() {
    return ReaderCountShape(QStringLiteral("有借阅的读者人数"));
}

ReportJob NowLoanJob() {
    return {QStringList(), NowLoanStatement()};
}

namespace {
ReportJob jobFromOptions(const ReportOptions&) {
    return NowLoanJob();
}
} // namespace

ReportEntry NowLoanEntry() {
    return {QStringLiteral("now-loan"),
            QStringLiteral("当前有借阅的读者"),
            QStringLiteral("readers with a book out now, per department"),
            {},
            NowLoanShape,
            jobFromOptions};
}
