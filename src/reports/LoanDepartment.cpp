/*
 * Builds the per-department report of loans, returns or books still out. LoanDepartmentStatement
 * joins loans to patron organisations on Org and counts loan ids per FullName, ranked by count,
 * with the caller's rank line added to the conditions. The job for books out carries no dates and
 * sets no comparison. The entry maps the event option (loan, return, out) and the rank option, in
 * SQL and in words, to the job.
 */
#include "reports/LoanDepartment.h"

#include "reports/ReportCatalogue.h"

QStringList LoanDepartmentStatement(LoanEvent event, const QDate& start, const QDate& end,
                                    const QString& rankLine) {
    // Books out are loans with DateRetu null; start and end play no part. rankLine follows the
    // where conditions, so a non-empty line has to continue them.
    if (event == LoanEvent::NotReturned)
        return {
            QStringLiteral(" select FullName,count(l.Id) as Total"),
            QStringLiteral(" from C_Loan as l, C_PatronOrg as po"),
            QStringLiteral(" where  l.Org=po.Org  and DateRetu is Null "),
            rankLine,
            QStringLiteral(" group by FullName"),
            QStringLiteral(" order by Total  desc"),
        };
    // Loan filters by DateLoan and any other event here by DateRetu; between includes both bound
    // texts, and rankLine again follows the conditions, before the group by.
    return {
        QStringLiteral(" select FullName, Count(l.Id) as Total "),
        QStringLiteral(" from C_Loan as l, C_PatronOrg as po "),
        QStringLiteral(" where l.Org = po.Org "),
        (event == LoanEvent::Loan ? QStringLiteral(" and (DateLoan between '")
                                  : QStringLiteral(" and (DateRetu between '")) +
            StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        rankLine,
        QStringLiteral(" group by FullName "),
        QStringLiteral(" order by Total desc "),
    };
}

ReportShape LoanDepartmentShape() {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("排名"), QStringLiteral("部门名称"), QStringLiteral("小计")};
    shape.widths = {{1, 480}, {2, 60}};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

ReportJob LoanDepartmentJob(LoanEvent event, const QDate& start, const QDate& end,
                            const QString& rankLine, const QString& filters) {
    // For books out the job's dates are invalid, whatever start and end were passed.
    const bool now = event == LoanEvent::NotReturned;
    ReportJob job{QStringList(), LoanDepartmentStatement(event, start, end, rankLine),
                  JoinWords({LoanEventWords(event), filters}), now ? QDate() : start,
                  now ? QDate() : end};
    if (!now) // books out now have no earlier period
        job.compare = {0, 1};
    return job;
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    const QString e = o.value(QStringLiteral("event"));
    // Any event value other than "return" or "out", including none, means loans.
    const LoanEvent event = e == QLatin1String("return") ? LoanEvent::Return
                            : e == QLatin1String("out")  ? LoanEvent::NotReturned
                                                         : LoanEvent::Loan;
    // The same rank choice gives both the filter line for the statement and the words for the
    // title.
    return LoanDepartmentJob(event, o.date(QStringLiteral("from")), o.date(QStringLiteral("to")),
                             RankOptionFilterLine(o), RankOptionWords(o));
}
} // namespace

ReportEntry LoanDepartmentEntry() {
    return {QStringLiteral("loan-department"),
            QStringLiteral("按部门分类"),
            QStringLiteral("loans, returns or books out now (out: the dates play no part) per "
                           "department"),
            {EventOption({QStringLiteral("loan"), QStringLiteral("return"), QStringLiteral("out")}),
             RankOption(), FromOption(), ToOption(), CompareOption()},
            LoanDepartmentShape,
            jobFromOptions};
}
