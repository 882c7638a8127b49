#pragma once
// Readers per department who have at least one book out now, largest count first. Its twin,
// the readers who never borrowed (NeverLoan.h), shares the shape.

#include "report/ReportRun.h"

#include <QString>
#include <QStringList>

struct ReportEntry;

// The shape of both twins: rank, department name, the count under countHeader.
ReportShape ReaderCountShape(const QString& countHeader);

QStringList NowLoanStatement();
ReportShape NowLoanShape();
ReportJob NowLoanJob();

ReportEntry NowLoanEntry();
