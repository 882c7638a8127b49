/*
 * Builds the reports of loans or returns per month, weekday, hour or calendar month.
 * groupExpression turns a grouping into an SQL expression on DateLoan or DateRetu, and
 * LoanDateStatement groups and counts by it, ranked by count. LoanDateJob chooses headers, title
 * words and a compare key per grouping. For the year-month grouping it adds EveryMonthOf as a
 * completion step, which turns the ranked rows into one row per month of the period in calendar
 * order. LoanDateEntry maps the event and group options to the job.
 */
#include "reports/LoanDate.h"

#include "reports/ReportCatalogue.h"

#include <QHash>

namespace {
// The grouping expression of a datetime column.
QString groupExpression(DateGroup group, const QString& column) {
    // Hour, and any value outside the enum, reach the return after the switch. YearMonth on a
    // DateLoan in October 2025 gives 2025*100+10 = 202510.
    switch (group) {
    case DateGroup::Month:
        return QStringLiteral("month(%1)").arg(column);
    case DateGroup::Weekday:
        return QStringLiteral("datepart(weekday,%1)").arg(column);
    case DateGroup::YearMonth:
        return QStringLiteral("datepart(yy,%1)*100+month(%1)").arg(column);
    case DateGroup::Hour:
        break;
    }
    return QStringLiteral("datepart(hh,%1)").arg(column);
}
} // namespace

QStringList LoanDateHeaders(DateGroup group) {
    // Any grouping other than Month, Weekday and YearMonth is headed "小时".
    const QString middle = group == DateGroup::Month       ? QStringLiteral("月份")
                           : group == DateGroup::Weekday   ? QStringLiteral("星期")
                           : group == DateGroup::YearMonth ? QStringLiteral("年月")
                                                           : QStringLiteral("小时");
    return {QStringLiteral("排序"), middle, QStringLiteral("小计")};
}

QString WeekdayKeyNote() {
    return QStringLiteral("星期按数据库的编号：1 = 星期日，2 = 星期一，3 = 星期二，4 = 星期三，"
                          "5 = 星期四，6 = 星期五，7 = 星期六");
}

QStringList LoanDateStatement(LoanEvent event, DateGroup group, const QDate& start,
                              const QDate& end) {
    // Every event but Return, NotReturned included, counts by DateLoan.
    const bool loans = event != LoanEvent::Return;
    const QString column = loans ? QStringLiteral("DateLoan") : QStringLiteral("DateRetu");
    const QString expression = groupExpression(group, column);
    // The return lines for weekday and hour begin without a blank.
    const bool blank = loans || group == DateGroup::Month || group == DateGroup::YearMonth;
    const QString lead = blank ? QStringLiteral(" ") : QString();
    // The select and the group by use the same expression, so xDatetime holds the grouped key;
    // between includes both bound texts.
    return {
        lead + QStringLiteral("select ") + expression +
            QStringLiteral(" as xDatetime,count(Id) as Total"),
        QStringLiteral(" from C_Loan "),
        QStringLiteral(" where ") + column + QStringLiteral(" between '") + StartOfDayText(start) +
            QStringLiteral("' and '") + EndOfDayText(end) + QStringLiteral("'"),
        QStringLiteral(" group by  ") + expression,
        QStringLiteral(" order by Total desc"),
    };
}

ReportShape LoanDateShape() {
    ReportShape shape;
    shape.columns = 3;
    // Until the first run names its grouping, the middle header names all three.
    shape.headers = {QStringLiteral("排序"), QStringLiteral("月份|星期|小时"),
                     QStringLiteral("小计")};
    shape.firstColumn = 1;
    shape.rankNumbers = true;
    shape.totals = {{QStringLiteral("lblTotal"), QStringLiteral("总计:"), TotalKind::Sum, 2}};
    shape.autoSize = AutoSizeRule::WithRecords;
    shape.columnKinds = {ColumnKind::Integer, ColumnKind::Integer, ColumnKind::Integer};
    return shape;
}

bool MonthsOfYearsAddedUp(const QDate& start, const QDate& end) {
    // Counts the months from start's month to end's. For 2024-03-15 to 2025-03-01:
    // (2025*12+3)-(2024*12+3) = 12, true, since March falls in both years. 2024-03 to 2025-02
    // gives 11, false. An invalid date gives false.
    return start.isValid() && end.isValid() &&
           (end.year() * 12 + end.month()) - (start.year() * 12 + start.month()) >= 12;
}

ReportJob LoanDateJob(LoanEvent event, DateGroup group, const QDate& start, const QDate& end) {
    QString groupWords = group == DateGroup::Weekday     ? QStringLiteral("按星期")
                         : group == DateGroup::Hour      ? QStringLiteral("按小时")
                         : group == DateGroup::YearMonth ? QStringLiteral("按年月")
                                                         : QStringLiteral("按月份");
    // Only the month grouping folds years together, so only it gets the note in the title.
    if (group == DateGroup::Month && MonthsOfYearsAddedUp(start, end))
        groupWords += QStringLiteral("（各年同月合计）");
    ReportJob job{LoanDateHeaders(group), LoanDateStatement(event, group, start, end),
                  LoanEventWords(event) + QLatin1Char(' ') + groupWords, start, end};
    // Weekday and hour keys compare plainly; month keys compare as months of the year, and
    // year-month keys as year-months.
    job.compare = {0, 1,
                   group == DateGroup::Month       ? CompareKey::MonthOfYear
                   : group == DateGroup::YearMonth ? CompareKey::YearMonth
                                                   : CompareKey::Plain};
    if (group == DateGroup::YearMonth)
        job.complete = [start, end](std::vector<QueryPtr>& results) {
            return EveryMonthOf(*results.front(), start, end);
        };
    return job;
}

QueryPtr EveryMonthOf(const QueryResult& result, const QDate& start, const QDate& end) {
    QHash<qint64, QString> counts;
    // Keys come from the trimmed first cell, so a non-numeric key becomes 0. For a repeated key,
    // the last row wins, because QHash::insert replaces.
    for (int r = 0; r < result.recordCount(); ++r)
        counts.insert(result.cell(r, 0).trimmed().toLongLong(), result.cell(r, 1));
    std::vector<QString> cells;
    // An invalid start or end gives no rows but keeps the field names.
    if (start.isValid() && end.isValid())
        for (QDate m(start.year(), start.month(), 1); m <= end; m = m.addMonths(1)) {
            cells.push_back(m.toString(QStringLiteral("yyyy-MM")));
            cells.push_back(counts.value(m.year() * 100 + m.month(), QStringLiteral("0")));
        }
    return std::make_unique<QueryResult>(result.fieldNames(), cells);
}

namespace {
ReportJob jobFromOptions(const ReportOptions& o) {
    const QString g = o.value(QStringLiteral("group"));
    // An unknown or missing group means Month, and any event but "return" means Loan.
    const DateGroup group = g == QLatin1String("weekday")      ? DateGroup::Weekday
                            : g == QLatin1String("hour")       ? DateGroup::Hour
                            : g == QLatin1String("year-month") ? DateGroup::YearMonth
                                                               : DateGroup::Month;
    const LoanEvent event = o.value(QStringLiteral("event")) == QLatin1String("return")
                                ? LoanEvent::Return
                                : LoanEvent::Loan;
    return LoanDateJob(event, group, o.date(QStringLiteral("from")), o.date(QStringLiteral("to")));
}
} // namespace

ReportEntry LoanDateEntry() {
    // The choices listed here match the values that jobFromOptions tests.
    ReportOption group;
    group.name = QStringLiteral("group");
    group.valueName = QStringLiteral("month|weekday|hour|year-month");
    group.help = QStringLiteral("group by month, day of the week or hour (default month); over "
                                "more than twelve months, the same month of different years is "
                                "one row, and the title says so; year-month: one row per "
                                "calendar month of the period, in order, months without loans "
                                "as 0");
    group.kind = OptionKind::Choice;
    group.choices = {QStringLiteral("month"), QStringLiteral("weekday"), QStringLiteral("hour"),
                     QStringLiteral("year-month")};
    return {QStringLiteral("loan-date"),
            QStringLiteral("按借还日期分类"),
            QStringLiteral("loans or returns per month, weekday or hour"),
            {EventOption({QStringLiteral("loan"), QStringLiteral("return")}), group, FromOption(),
             ToOption(), CompareOption()},
            LoanDateShape,
            jobFromOptions};
}
