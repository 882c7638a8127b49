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
ReportJob LoanDepartmentJob(LoanEvent event, const QDate& start, const QDate& end,
                            const QString& rankLine);

ReportEntry LoanDepartmentEntry();
