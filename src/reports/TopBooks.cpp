/*
 * Builds the top-books report from four pieces: the statement lines, the grid shape, a job that
 * pairs the statement with a date range, and the catalogue entry that turns command options into
 * that job. The statement joins loans to brief records on CtrlNo and counts the loans of each F200
 * that fall inside the whole days of the range. Rows come ordered by that count, highest first,
 * and the row count is capped at 100.
 */
#include "reports/TopBooks.h"

#include "reports/ReportCatalogue.h"

// Start and end are spliced in as quoted text by StartOfDayText and EndOfDayText, so "between"
// takes in every loan from the start day through the last moment of the end day.
QStringList TopBooksStatement(const QDate& start, const QDate& end) {
    return {
        QStringLiteral(" set rowcount 100"),
        QStringLiteral(" select convert(nvarchar(255),F200) as F200, "),
        QStringLiteral(" Count(a.CtrlNo) as Total "),
        QStringLiteral(" from C_Loan as a,B_Brief as b"),
        QStringLiteral(" where a.CtrlNo=b.CtrlNo "),
        QStringLiteral(" and (DateLoan between '") + StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        QStringLiteral(" group by F200"),
        QStringLiteral(" order by Total  desc"),
    };
}

ReportShape TopBooksShape() {
    ReportShape shape;
    shape.columns = 3;
    // The rank column comes first and is filled by rankNumbers; the two selected columns fall in
    // grid columns 1 and 2.
    shape.headers = {QStringLiteral("排名"), QStringLiteral("题名"), QStringLiteral("小计")};
    // The titles get room once, when the window opens; runs leave the widths alone.
    shape.widths = {{1, 560}, {2, 80}};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    // Sums grid column 2, so the figure covers only the loans of the listed titles, not every loan
    // in the range.
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("借阅总次数:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::Never;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

ReportJob TopBooksJob(const QDate& start, const QDate& end) {
    // Only the statement and the two dates are set; the leading list and the string stay empty.
    ReportJob job{QStringList(), TopBooksStatement(start, end), QString(), start, end};
    // Titles compared as the list shows them; a title outside the other period's 100 is not
    // known there.
    job.compare = {0, 1, CompareKey::Plain, true};
    return job;
}

namespace {
// The "from" and "to" options are the ones FromOption and ToOption put in the entry.
ReportJob jobFromOptions(const ReportOptions& o) {
    return TopBooksJob(o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

// Shape and job are passed as functions, not values, so each use builds them anew from the options
// given.
ReportEntry TopBooksEntry() {
    return {QStringLiteral("top-books"),
            QStringLiteral("热门图书排行榜"),
            QStringLiteral("the 100 titles with the most loans in a date range"),
            {FromOption(), ToOption(), CompareOption()},
            TopBooksShape,
            jobFromOptions};
}
