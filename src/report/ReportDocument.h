#pragma once
// One report's result as a document: the grid with the kind of each column, the title, the
// period, the totals with their captions, the summary lines and the chart. The workbook and
// PDF writers take it; the command line, the pack and the windows make it from a run.

#include "report/ChartData.h"
#include "report/ReportRun.h"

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
    QString period;    // empty for a report of the present state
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

// The number a total's text stands for ("1,234.50" → 1234.5); false when it is none.
bool TotalValue(const QString& text, double* value);
