/*
 * Builds the loan history report. Its statement lists each loan record with its reader, title and
 * call number within a date range. Its grid has six text columns and a row-count total; the file
 * also provides the job and the catalogue entry. The event chooses whether the range and the order
 * apply to the loan date or the return date.
 */
#include "reports/LoanHistory.h"

#include "reports/ReportCatalogue.h"

QStringList LoanHistoryStatement(LoanEvent event, const QDate& start, const QDate& end) {
    // Only Return switches to DateRetu. NotReturned filters and sorts by DateLoan, like Loan.
    const bool loans = event != LoanEvent::Return;
    // The between clause is split over two lines. The first opens the parenthesis and gives the
    // start; the second gives the end and closes it, so the two must stay together and in this
    // order.
    return {
        QStringLiteral(" select distinct DateLoan, DateRetu, CardNo, PName, F200, CallNo "),
        QStringLiteral(" from C_Patron as a , C_Loan as b , B_Brief as c , B_CallNo as d "),
        QStringLiteral(" where a.ID = b.ID and B.CtrlNo = c.CtrlNo and c.CtrlNo = d.CtrlNo "),
        (loans ? QStringLiteral(" and  (DateLoan between '")
               : QStringLiteral(" and  (DateRetu between '")) +
            StartOfDayText(start) + QStringLiteral("'"),
        QStringLiteral(" and '") + EndOfDayText(end) + QStringLiteral("')"),
        loans ? QStringLiteral(" order by DateLoan desc")
              : QStringLiteral(" order by DateRetu desc"),
    };
}

ReportShape LoanHistoryShape() {
    ReportShape shape;
    shape.columns = 6;
    shape.headers = {QStringLiteral("借书日期"), QStringLiteral("还书日期"),
                     QStringLiteral("图书证号"), QStringLiteral("姓名"),
                     QStringLiteral("题名"),     QStringLiteral("索取号")};
    shape.firstColumn = 0;
    shape.rankNumbers = false;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Count, -1}};
    shape.autoSize = AutoSizeRule::Never;
    shape.columnKinds = {ColumnKind::Text, ColumnKind::Text, ColumnKind::Text,
                         ColumnKind::Text, ColumnKind::Text, ColumnKind::Text};
    return shape;
}

ReportJob LoanHistoryJob(LoanEvent event, const QDate& start, const QDate& end) {
    // No headers of its own, so the shape's headers stay; the event words and the range go with
    // the statement.
    return {QStringList(), LoanHistoryStatement(event, start, end), LoanEventWords(event), start,
            end};
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    // Any event value other than "return", including a missing one, runs the loan history.
    const LoanEvent event = o.value(QStringLiteral("event")) == QLatin1String("return")
                                ? LoanEvent::Return
                                : LoanEvent::Loan;
    return LoanHistoryJob(event, o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry LoanHistoryEntry() {
    return {
        QStringLiteral("loan-history"),
        QStringLiteral("借还历史记录"),
        QStringLiteral("the loan records lent (or returned) in a date range, newest first"),
        {EventOption({QStringLiteral("loan"), QStringLiteral("return")}), FromOption(), ToOption()},
        LoanHistoryShape,
        jobFromOptions};
}
