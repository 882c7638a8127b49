#pragma once
// The monthly statistics pack: one workbook for a period with a sheet per report in the order
// of the report tree (each choice that changes the grid on a sheet of its own), each sheet with
// its title, period, totals and chart, and a first sheet "目录" listing them. The sheets over
// the period are compared with the same period a year earlier; "月度趋势" shows loans and
// returns per month over the 24 months that end with the period (over the period itself when
// that is a year or longer); "馆藏" the collection with the period's loans per copy.
// `tambrix-stats pack [--from DATE] [--to DATE | --year YEAR] --output FILE.xlsx`; the main
// window's "报表" menu writes the same workbook.

#include "report/Comparison.h"
#include "reports/ReportCatalogue.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QueryControl;

// Which days a sheet counts: the pack's period, or the months of the trend.
enum class PackRange { Period, Trend };

struct PackSheet {
    QString sheetName;               // "借书-按月份"
    QString report;                  // the catalogue name: "loan-date"
    QHash<QString, QString> options; // besides --from and --to ("compare": "year" …)
    PackRange range = PackRange::Period;
};

// Every sheet of the pack after "目录", in the order of the report tree.
const std::vector<PackSheet>& PackSheets();

// The period of a pack and the first day of its trend.
struct PackPeriod {
    QDate from;
    QDate to;
    QDate trendFrom;
};
// A pack for [from, to]: its trend over the 24 months that end with the month of to (over the
// period itself when that spans twelve months or more).
PackPeriod MonthlyPackPeriod(const QDate& from, const QDate& to);
// The annual pack: January to December of the year (to today in the current year), its trend
// over the same months.
PackPeriod AnnualPackPeriod(int year);
// The days a sheet of the pack counts (for a report over a period): the period, or the trend's.
DateRange PackSheetRange(const PackSheet& sheet, const PackPeriod& period);
// The options a sheet's report runs with: the sheet's own and the days PackSheetRange gives.
ReportOptions PackSheetOptions(const PackSheet& sheet, const ReportEntry& entry,
                               const PackPeriod& period);
// Every statement the pack sends for a sheet, in the order it sends them.
QStringList PackSheetStatements(const PackSheet& sheet, const PackPeriod& period);

// The default period: the whole calendar month before today.
QDate PackDefaultStart();
QDate PackDefaultEnd();

// Called before sheet index (from 0) of count is run, and once more with index == count when
// the workbook is being written; ms is the time the previous step took.
using PackProgress = std::function<void(int index, int count, const QString& sheetName, qint64 ms)>;

// What the pack is doing at a step of PackProgress, in the words the user knows: the report's
// caption with the sheet it fills ("正在统计 3/19：按部门分类（部门-未还）"), or the writing of
// the workbook.
QString PackStepText(int index, int count);

// Runs every report of the pack for the period, all on one connection, and writes the workbook
// at path (replaced whole or not at all). Errors propagate (a statement that fails, a file that
// cannot be written). A control (may be null) stops the running statement from another thread:
// the pack then ends with EQueryCancelled and writes nothing.
void WriteStatisticsPack(const PackPeriod& period, const QString& path,
                         const PackProgress& progress = PackProgress(),
                         QueryControl* control = nullptr);
// The same with MonthlyPackPeriod(from, to).
void WriteStatisticsPack(const QDate& from, const QDate& to, const QString& path,
                         const PackProgress& progress = PackProgress(),
                         QueryControl* control = nullptr);

int CmdPack(const QStringList& args);
