#pragma once
// Loans, returns or books still out per department, narrowed to a reader type, ranked.

#include "report/ReportRun.h"
#include "reports/LoanEvent.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

// The lines for loans or returns of the range (eight lines) or for the loans still out (six
// lines, no dates); rankLine is the reader-type filter line (empty for all types).
QStringList LoanDepartmentStatement(LoanEvent event, const QDate& start, const QDate& end,
                                    const QString& rankLine);
ReportShape LoanDepartmentShape();
// The loans still out are of the present state: the job carries no dates, whatever start
// and end are. filters: the reader type in words ("读者类型 本科生"; empty for all types).
ReportJob LoanDepartmentJob(LoanEvent event, const QDate& start, const QDate& end,
                            const QString& rankLine, const QString& filters = QString());

ReportEntry LoanDepartmentEntry();
