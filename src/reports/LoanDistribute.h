#pragma once
// The books out now per reader, with how many readers hold 1, 2, 3 … books.

#include "report/ReportRun.h"

#include <QStringList>

struct ReportEntry;
class ResultGrid;

QStringList LoanDistributeStatement(const QString& rankLine);
// "借阅了 n 册图书的有： k 个读者！ " for n from 1 to the count of the first data row.
QStringList LoanDistributeSummary(const ResultGrid& grid);
ReportShape LoanDistributeShape();
// filters: the reader type in words (empty for all types).
ReportJob LoanDistributeJob(const QString& rankLine, const QString& filters = QString());

ReportEntry LoanDistributeEntry();
