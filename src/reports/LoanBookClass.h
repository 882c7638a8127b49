#pragma once
// Loans of a date range per book class (the first letter of the call number), ranked.

#include "report/ReportRun.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

QStringList LoanBookClassStatement(const QDate& start, const QDate& end);
ReportShape LoanBookClassShape();
ReportJob LoanBookClassJob(const QDate& start, const QDate& end);

ReportEntry LoanBookClassEntry();
