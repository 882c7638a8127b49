#pragma once
// One report's result as a document: the grid with the kind of each column, the title, the
// period, the totals with their captions, the summary lines and the chart. The workbook and
// PDF writers take it; the command line, the pack and the windows make it from a run.

#include "report/ChartData.h"
#include "report/ReportRun.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class ResultGrid;

struct ReportTotal {
    QString caption; // "总计:"
    QString text;    // as the window shows it: "1234", "1,234.50"
    TotalKind kind = TotalKind::Sum;
};

struct ReportDocument {
    const ResultGrid* grid = nullptr;
    QString sheetName; // empty: the grid's name
    QString title;     // the report's name
    QString period;    // "2024-03-01 至 2024-03-31", "截至 2024-03-31 14:05", or empty
    std::vector<ColumnKind> kinds;
    QList<ReportTotal> totals;
    QStringList notes; // summary lines
    ChartData chart;

    ColumnKind kind(int column) const {
        return column >= 0 && column < static_cast<int>(kinds.size())
                   ? kinds[static_cast<size_t>(column)]
                   : ColumnKind::Text;
    }
};

// The document of a finished run: titled with the caption and the choices of the rows' job,
// for the period of those rows.
ReportDocument DocumentOfRun(const ReportRun& run, const QString& caption);

// The totals that a comparison adds to the report's own: "对比期总计:" (the earlier period's
// sum), "增减:" and "增减%:" (empty when the earlier sum is 0); none for rows of one period.
QList<ReportTotal> ComparedTotalItems(const ComparedTotals& totals);
// What the rows are compared with: "对比期: 上年同期 2025-05-01 至 2025-05-31"; empty for rows of
// one period.
QString ComparedPeriodNote(const ComparedTotals& totals);

// The line that says what the period is: "统计期间: " and the range, or the moment of a report
// of the present state ("截至 2024-03-31 14:05") as it stands.
QString PeriodCaption(const QString& period);
// "截至 2024-03-31 14:05": what a report of the present state is of.
QString MomentText(const QDateTime& moment);

// The number a total's text stands for ("1,234.50" → 1234.5); false when it is none.
bool TotalValue(const QString& text, double* value);
