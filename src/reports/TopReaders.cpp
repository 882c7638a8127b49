/*
 * Builds the top-readers report: the statement lines, the five-column shape, the job over a date
 * range, and the catalogue entry for the command line. The statement joins loans to patrons on Id
 * and patrons to their organisation on Org, then counts loans per CardNo inside the whole days of
 * the range. Grouping is by card alone, so max() picks one PName and Addr for each card. The 100
 * cards with the most loans come first.
 */
#include "reports/TopReaders.h"

#include "reports/ReportCatalogue.h"

QStringList TopReadersStatement(const QDate& start, const QDate& end) {
    return {
        QStringLiteral(" set rowcount 100 "),
        QStringLiteral(
            " select max(PName) as PName,CardNo,max(Addr) as Addr,Count(a.Id) as Total "),
        QStringLiteral(" from C_Loan as a,C_Patron as b,C_PatronOrg as c "),
        QStringLiteral(" where  a.Id=b.Id  and  b.Org=c.Org "),
        QStringLiteral(" and  (DateLoan between '") + StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("') "),
        QStringLiteral(" group by CardNo "),
        QStringLiteral(" order by Total  desc "),
    };
}

ReportShape TopReadersShape() {
    ReportShape shape;
    shape.columns = 5;
    shape.headers = {QStringLiteral("排名"), QStringLiteral("姓名"), QStringLiteral("图书证号"),
                     QStringLiteral("班级"), QStringLiteral("小计")};
    // Rank numbers fill grid column 0, so the four selected columns land in grid columns 1 to 4.
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    // Sums grid column 4, the per-reader counts, so only the listed readers' loans are counted.
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("借书总计:"), TotalKind::Sum, 4}};
    // Unlike the top-books window, columns are sized to the rows each run returns.
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Text, ColumnKind::Text,
                         ColumnKind::Integer};
    return shape;
}

ReportJob TopReadersJob(const QDate& start, const QDate& end) {
    ReportJob job{QStringList(), TopReadersStatement(start, end), QString(), start, end};
    // Readers compared by card number; one outside the other period's 100 is not known there.
    job.compare = {1, 3, CompareKey::Plain, true};
    return job;
}

namespace {
// Reads the dates of the entry's "from" and "to" options.
ReportJob jobFromOptions(const ReportOptions& o) {
    return TopReadersJob(o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry TopReadersEntry() {
    return {QStringLiteral("top-readers"),
            QStringLiteral("读者借阅排行榜"),
            QStringLiteral("the 100 readers with the most loans in a date range"),
            {FromOption(), ToOption(), CompareOption()},
            TopReadersShape,
            jobFromOptions};
}
