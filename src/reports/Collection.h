#pragma once
// "馆藏图书统计": the collection per main class of the Chinese Library Classification (the first
// letter of the call number): titles (distinct records) and copies (distinct accession numbers
// of those records), for one library or all; every main class on its row (0 where none is
// held), then any other first letter found, then the copies of records without any call number
// ("无索取号"). With the loans of a period beside it: how often each class circulates, loans
// per copy (册均借阅).
//
// A record with two call numbers of one class counts once there; a record whose call numbers
// fall in two classes counts under each, so the sums of the columns can exceed the distinct
// records and copies. Copies carry no library: with a library chosen, a class holds the copies
// of the records that have a call number of that class there, and copies without any call
// number belong to no library (their row is shown for all libraries only).

#include "report/ReportRun.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

struct ReportEntry;

// Titles and copies per first letter of the call number; library: a CallNoLibId, or empty for
// every library.
QStringList CollectionClassStatement(const QString& library);
// Titles and copies of the records that have no call number at all.
QStringList UncataloguedStatement();
// The libraries that hold call numbers, each once.
QStringList LibraryListStatement();

// The name of a main class ("I" → "文学"), empty for a letter that is none.
QString MainClassName(const QString& letter);
// The key of the row of copies without a call number: "无索取号".
QString UncataloguedKey();

// Per class of a result of CollectionClassStatement (xCategory, Titles, Copies): its copies.
QHash<QString, qint64> CopiesByClass(const QueryResult& classes);
// Loans per copy, two decimals ("0.35"); empty when there are no copies.
QString PerCopyText(qint64 loans, qint64 copies);

ReportShape CollectionShape();
// library: a CallNoLibId or empty (every library). With a valid period, the loans of that
// period per class (the book-class statement) and 册均借阅 follow the copies.
ReportJob CollectionJob(const QString& library, const QDate& loansFrom = QDate(),
                        const QDate& loansTo = QDate());

ReportEntry CollectionEntry();
