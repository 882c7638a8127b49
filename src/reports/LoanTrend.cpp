/*
 * Builds the monthly trend of loans and returns. LoanTrendJob runs the year-month loan statement
 * and the year-month return statement as two queries. Its complete step fills each result to every
 * month of the period and merges the two into one three-column result. TrendStart gives the first
 * day of a window of whole months ending with a given date's month.
 */
#include "reports/LoanTrend.h"

#include "reports/LoanDate.h"
#include "reports/ReportCatalogue.h"

#include <vector>

namespace {
// Loans and returns side by side: both results hold the same months in the same order.
QueryPtr loansAndReturns(std::vector<QueryPtr>& results, const QDate& start, const QDate& end) {
    // at(0) is the loans and at(1) the returns, in the order job.lines and job.moreLines are set;
    // at throws if fewer than two results come back.
    const QueryPtr loans = EveryMonthOf(*results.at(0), start, end);
    const QueryPtr returns = EveryMonthOf(*results.at(1), start, end);
    std::vector<QString> cells;
    for (int r = 0; r < loans->recordCount(); ++r)
        cells.insert(cells.end(), {loans->cell(r, 0), loans->cell(r, 1), returns->cell(r, 1)});
    return std::make_unique<QueryResult>(
        QStringList{QStringLiteral("xMonth"), QStringLiteral("Loans"), QStringLiteral("Returns")},
        cells);
}
} // namespace

ReportShape LoanTrendShape() {
    ReportShape shape;
    shape.columns = 3;
    shape.headers = {QStringLiteral("年月"), QStringLiteral("借书"), QStringLiteral("还书")};
    shape.firstColumn = 0;
    shape.totals = {
        {QStringLiteral("lblTotal"), QStringLiteral("借书总计:"), TotalKind::Sum, 1},
        {QStringLiteral("lblTotalReturns"), QStringLiteral("还书总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Text, ColumnKind::Integer, ColumnKind::Integer};
    return shape;
}

ReportJob LoanTrendJob(const QDate& start, const QDate& end) {
    ReportJob job;
    job.lines = LoanDateStatement(LoanEvent::Loan, DateGroup::YearMonth, start, end);
    job.moreLines.append(LoanDateStatement(LoanEvent::Return, DateGroup::YearMonth, start, end));
    job.from = start;
    job.to = end;
    // start and end are captured by value, because the job is returned and used after this call
    // ends.
    job.complete = [start, end](std::vector<QueryPtr>& results) {
        return loansAndReturns(results, start, end);
    };
    return job;
}

QDate TrendStart(const QDate& end, int months) {
    // Worked: an end in March of year Y with months 24 gives the first of March plus -23 months,
    // that is, 1 April of Y-2. With months 1 it gives the first of end's own month.
    return QDate(end.year(), end.month(), 1).addMonths(1 - months);
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    return LoanTrendJob(o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry LoanTrendEntry() {
    return {QStringLiteral("loan-trend"),
            QStringLiteral("借还月度趋势"),
            QStringLiteral("loans and returns per calendar month of the period, in order"),
            {FromOption(), ToOption()},
            LoanTrendShape,
            jobFromOptions};
}
