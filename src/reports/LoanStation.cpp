/*
 * Builds the per-station report: loans counted by lending station or returns by returning station
 * within a date range, highest count first. The headers follow the event. The shape has a rank
 * column, the station and the count, with a sum total. The job also sets compare on top of the
 * headers, statement, words and range.
 */
#include "reports/LoanStation.h"

#include "reports/ReportCatalogue.h"

QStringList LoanStationStatement(LoanEvent event, const QDate& start, const QDate& end) {
    // As in the history, anything but Return, NotReturned included, counts loans by LoanWs and
    // DateLoan.
    const bool loans = event != LoanEvent::Return;
    return {
        loans ? QStringLiteral(" select WsName, count(LoanWs) as Total ")
              : QStringLiteral(" select WsName, count(RetuWs) as Total "),
        QStringLiteral(" from C_Loan as a, P_Station as b "),
        loans ? QStringLiteral(" where a.LoanWs = b.WsNo ")
              : QStringLiteral(" where a.RetuWs = b.WsNo "),
        (loans ? QStringLiteral(" and (DateLoan between '")
               : QStringLiteral(" and (DateRetu between '")) +
            StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        QStringLiteral(" group by WsName "),
        QStringLiteral(" order by Total desc "),
    };
}

QStringList LoanStationHeaders(LoanEvent event) {
    return {QStringLiteral("排名"),
            event == LoanEvent::Return ? QStringLiteral("还书站点") : QStringLiteral("借书站点"),
            QStringLiteral("小计")};
}

ReportShape LoanStationShape() {
    ReportShape shape;
    shape.columns = 3;
    // Both station kinds share one header until a job's headers replace it; LoanStationFrm sizes
    // column 1 to fit this text.
    shape.headers = {QStringLiteral("排名"), QStringLiteral("借书站点|还书站点"),
                     QStringLiteral("小计")};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Text, ColumnKind::Integer};
    return shape;
}

ReportJob LoanStationJob(LoanEvent event, const QDate& start, const QDate& end) {
    ReportJob job{LoanStationHeaders(event), LoanStationStatement(event, start, end),
                  LoanEventWords(event), start, end};
    job.compare = {0, 1};
    return job;
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    // Only "return" selects returns; any other or missing event value counts loans.
    const LoanEvent event = o.value(QStringLiteral("event")) == QLatin1String("return")
                                ? LoanEvent::Return
                                : LoanEvent::Loan;
    return LoanStationJob(event, o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry LoanStationEntry() {
    return {QStringLiteral("loan-station"),
            QStringLiteral("按借还站点分类"),
            QStringLiteral("loans per lending station or returns per returning station"),
            {EventOption({QStringLiteral("loan"), QStringLiteral("return")}), FromOption(),
             ToOption(), CompareOption()},
            LoanStationShape,
            jobFromOptions};
}
