#pragma once
// The monthly trend: loans and returns per calendar month of a period, in calendar order, one
// row per month (months without any as 0), drawn as two lines. It has no window of its own
// (按借还日期分类 按年月 shows loans or returns); the pack's sheet 月度趋势 and
// `report loan-trend` show both.

#include "report/ReportRun.h"

#include <QDate>

struct ReportEntry;

ReportShape LoanTrendShape();
// The loans and the returns statements of 按年月, each filled to every month of the period.
ReportJob LoanTrendJob(const QDate& start, const QDate& end);
// The 24 months that end with the month of end: from the first day of the month 23 months
// before it to end.
QDate TrendStart(const QDate& end, int months = 24);

ReportEntry LoanTrendEntry();
