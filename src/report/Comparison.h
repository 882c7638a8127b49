#pragma once
// A report over a period set beside the same report over an earlier period: which period that is
// (the same one a year earlier, or the one just before it), how the earlier period's keys match
// the current ones, and the two results joined by key into one, with the columns 对比期, 增减
// and 增减%. The window, the command line and the pack all compare through here.

#include "db/QueryResult.h"

#include <QDate>
#include <QString>
#include <QStringList>

enum class CompareWith {
    None,
    YearBefore,     // 上年同期: the same days a year earlier
    PreviousPeriod, // 上一期: the period of the same length just before
};

// The command line's words "year" and "previous"; false for any other word.
bool ParseCompareWith(const QString& word, CompareWith* with);
// "上年同期", "上一期"; empty for None.
QString CompareWithWords(CompareWith with);

struct DateRange {
    QDate from;
    QDate to;
};

// The period compared with [from, to]:
// - a year earlier: both days a year back, where a period that ends on the last day of a month
//   ends on the last day of that month (2025-02-01 … 2025-02-28 gives 2024-02-01 … 2024-02-29);
// - the previous period: a period of whole calendar months (from the first of a month to the
//   last day of a month) gives as many whole months just before it; any other period as many
//   days just before it.
DateRange ComparedRange(const QDate& from, const QDate& to, CompareWith with);

// The calendar months from the first month of the earlier period to the first month of the
// current one (12 for a year earlier): how far an earlier month key moves to meet its own.
int MonthsBetween(const QDate& earlierFrom, const QDate& from);

// What a result's key is, for matching the earlier period's keys with the current period's.
enum class CompareKey {
    Plain,       // a name, code or number that means the same in both periods
    MonthOfYear, // a month number 1 … 12, moved on by the months between the periods
    YearMonth,   // a calendar month "yyyy-MM", moved on likewise
};

// How a report's result is compared.
struct CompareSpec {
    int keyField = -1;   // the result field of the key; -1: the report is not compared
    int valueField = -1; // the count compared
    CompareKey key = CompareKey::Plain;
    // The result holds only the first rows of a longer ranking (a top 100): a key missing from
    // the other period's list is not known there, so its cells stay empty instead of 0, and
    // the keys of the earlier list alone are not added.
    bool partialList = false;
    bool comparable() const { return keyField >= 0 && valueField >= 0; }
};

// The headers of the three columns a comparison adds: "对比期", "增减", "增减%".
QStringList ComparedHeaders();

// The current period's result joined with the earlier period's by key: the current result's
// fields, then 对比期 (the earlier count), 增减 (current − earlier) and 增减% (the change in per
// cent of the earlier count, one decimal, empty when that is 0). Rows: the current ones in their
// order, then the keys found in the earlier period alone, in its order, with 0 as their current
// count (their other fields from the earlier row); calendar months in calendar order.
// monthShift moves the earlier month keys (MonthsBetween).
QueryResult JoinCompared(const QueryResult& now, const QueryResult& before, const CompareSpec& spec,
                         int monthShift);

// What the totals of a compared run are: the two periods' sums of the compared count.
struct ComparedTotals {
    CompareWith with = CompareWith::None;
    DateRange earlier; // the period compared with
    qint64 now = 0;
    qint64 before = 0;
    bool shown() const { return with != CompareWith::None; }
};

// The sum of a field's integers over every row (a cell that is no integer counts 0).
qint64 FieldSum(const QueryResult& result, int field);
// now − before, in decimal.
QString ChangeText(qint64 now, qint64 before);
// The change in per cent of before, one decimal and a per cent sign ("12.5%", "-3.0%"); empty
// when before is 0.
QString ChangePercentText(qint64 now, qint64 before);
// The number a per cent text stands for, as a fraction ("12.5%" → 0.125); false when the text
// is not one.
bool PercentValue(const QString& text, double* value);
