#pragma once
// Readers per department who have never borrowed anything, largest count first; the twin of
// the readers with books out (NowLoan.h).

#include "report/ReportRun.h"

#include <QStringList>

struct ReportEntry;

QStringList NeverLoanStatement();
ReportShape NeverLoanShape();
ReportJob NeverLoanJob();

ReportEntry NeverLoanEntry();
