#pragma once
// The 100 titles borrowed most in a date range, most loans first; the twin of the top readers
// (TopReaders.h). The title column keeps its designed width: a run does not auto-size.

#include "report/ReportRun.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

QStringList TopBooksStatement(const QDate& start, const QDate& end);
ReportShape TopBooksShape();
ReportJob TopBooksJob(const QDate& start, const QDate& end);

ReportEntry TopBooksEntry();
