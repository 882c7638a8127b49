#pragma once
// Readers' balances with department, class and card status: one reader by exact card number,
// or every reader in arrears (balance below 0), largest debt first.

#include "report/ReportRun.h"

#include <QString>
#include <QStringList>

struct ReportEntry;

// The restriction line of the exact search: the keyword, trimmed, as a quoted literal with
// every quote doubled, so that it compares as typed and cannot change the statement.
QString CardNoFilterLine(const QString& keyword);
// The restriction line of all arrears: " and p.pBalance < 0 ".
QString ArrearsFilterLine();
// The six statement lines around a restriction line; the status expression is one line that
// ends with its own CR LF, so an empty line follows it in the text.
QStringList BalanceStatement(const QString& filterLine);
// The same statement with the status as its code (" Status " in place of the case
// expression), for a server whose character set has no form of the labels (big5): the program
// then writes the labels, and the grid is the same.
QStringList BalanceCodeStatement(const QString& filterLine);
ReportShape BalanceShape();
// The exact search for a card number, and the list of all arrears.
ReportJob BalanceSearchJob(const QString& keyword);
ReportJob BalanceAllJob();

ReportEntry BalanceEntry();
