#pragma once
// Loans of a date range per book class (the first letter of the call number), ranked; with
// loans per copy of the class (册均借阅) beside them when asked.

#include "report/ReportRun.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

QStringList LoanBookClassStatement(const QDate& start, const QDate& end);
ReportShape LoanBookClassShape();
// perCopy: a second statement counts the copies per class (the collection's, every library),
// and the column 册均借阅 = the class's loans / its copies follows the count.
ReportJob LoanBookClassJob(const QDate& start, const QDate& end, bool perCopy = false);

ReportEntry LoanBookClassEntry();
