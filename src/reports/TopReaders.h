#pragma once
// The 100 readers who borrowed most in a date range, most loans first. Its twin, the 100
// titles borrowed most, is TopBooks.h.

#include "report/ReportRun.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

QStringList TopReadersStatement(const QDate& start, const QDate& end);
ReportShape TopReadersShape();
ReportJob TopReadersJob(const QDate& start, const QDate& end);

ReportEntry TopReadersEntry();
