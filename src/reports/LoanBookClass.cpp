#include "reports/LoanBookClass.h"

#include "reports/ReportCatalogue.h"

QStringList LoanBookClassStatement(const QDate& start, const QDate& end) {
    return {
        QStringLiteral(" select distinct substring(CallNo, 1, 1) as xCategory,"),
        QStringLiteral(" count(*) as Total "),
        QStringLiteral(" from C_Loan as l, B_CallNo as c "),
        QStringLiteral(" where l.CtrlNo = c.CtrlNo and l.LibId = c.CallNoLibId "),
        QStringLiteral(" and (DateLoan between '") + StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        QStringLiteral(" group by substring(CallNo, 1, 1)"),
        QStringLiteral(" order by Total desc "),
    };
}

ReportShape LoanBookClassShape() {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("排名"), QStringLiteral("中图法分类"), QStringLiteral("小计")};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

ReportJob LoanBookClassJob(const QDate& start, const QDate& end) {
    return {QStringList(), LoanBookClassStatement(start, end), QString(), start, end};
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    return LoanBookClassJob(o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry LoanBookClassEntry() {
    return {QStringLiteral("loan-book-class"),
            QStringLiteral("按中图法分类"),
            QStringLiteral("loans per book class (first letter of the call number)"),
            {FromOption(), ToOption()},
            LoanBookClassShape,
            jobFromOptions};
}
