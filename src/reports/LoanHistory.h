#pragma once
// The loan records of a date range, by loan or by return day, newest first.

#include "report/ReportRun.h"
#include "reports/LoanEvent.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

QStringList LoanHistoryStatement(LoanEvent event, const QDate& start, const QDate& end);
ReportShape LoanHistoryShape();
ReportJob LoanHistoryJob(LoanEvent event, const QDate& start, const QDate& end);

ReportEntry LoanHistoryEntry();
