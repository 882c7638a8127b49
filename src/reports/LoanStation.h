#pragma once
// Loans per lending station or returns per returning station of a date range, ranked.

#include "report/ReportRun.h"
#include "reports/LoanEvent.h"

#include <QDate>
#include <QStringList>

struct ReportEntry;

// The seven statement lines for loans (LoanWs, DateLoan) or returns (RetuWs, DateRetu).
QStringList LoanStationStatement(LoanEvent event, const QDate& start, const QDate& end);
// The headers a run writes: "排名", "借书站点" or "还书站点", "小计".
QStringList LoanStationHeaders(LoanEvent event);
ReportShape LoanStationShape();
ReportJob LoanStationJob(LoanEvent event, const QDate& start, const QDate& end);

ReportEntry LoanStationEntry();
