#pragma once
// Loans (or returns) of a date range per month, weekday or hour, ranked by their count; or per
// calendar month of the range, in calendar order (按年月).

#include "report/ReportRun.h"
#include "reports/LoanEvent.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

enum class DateGroup { Month, Weekday, Hour, YearMonth };

// The three headers a run writes: "排序", then "月份", "星期", "小时" or "年月", then "小计".
QStringList LoanDateHeaders(DateGroup group);
// What a weekday number means (the database counts 1 = Sunday … 7 = Saturday), for the
// column "星期".
QString WeekdayKeyNote();
// The five statement lines for loans (by DateLoan) or returns (by DateRetu).
QStringList LoanDateStatement(LoanEvent event, DateGroup group, const QDate& start,
                              const QDate& end);
ReportShape LoanDateShape();
// Whether the range holds one calendar month in two years (it touches more than twelve months):
// grouped by month, their counts are then added up in one row.
bool MonthsOfYearsAddedUp(const QDate& start, const QDate& end);
// The job's words say so: "借书 按月份（各年同月合计）".
ReportJob LoanDateJob(LoanEvent event, DateGroup group, const QDate& start, const QDate& end);

// A result of year * 100 + month keys (202510) and their counts as one row per calendar month
// from the month of start to the month of end, in order: the key written "2025-10", a month
// without a row counted 0.
QueryPtr EveryMonthOf(const QueryResult& result, const QDate& start, const QDate& end);

ReportEntry LoanDateEntry();
