#pragma once
// Small helpers of the report tests: hand-made results and grids as text.

#include "db/QueryResult.h"
#include "report/ReportRun.h"
#include "report/ResultGrid.h"

#include <QList>
#include <QStringList>
#include <vector>

// An open query with the given fields and rows of text.
inline QueryResult MakeResult(const QStringList& fields, const QList<QStringList>& rows) {
    std::vector<QString> cells;
    for (const QStringList& r : rows)
        for (const QString& v : r)
            cells.push_back(v);
    return QueryResult(fields, std::move(cells));
}

// The grid's rows from fromRow on, each row's cells joined with "|".
inline QStringList GridRows(const ResultGrid& grid, int fromRow = 1) {
    QStringList rows;
    for (int r = fromRow; r < grid.rowCount(); ++r)
        rows.append(grid.rowTexts(r).join(QLatin1Char('|')));
    return rows;
}

inline QList<int> GridWidths(const ResultGrid& grid) {
    QList<int> widths;
    for (int c = 0; c < grid.colCount(); ++c)
        widths.append(grid.colWidth(c));
    return widths;
}

// The kind of each column of a shape as one letter: i integer, a amount, t text.
inline QString ColumnKindLetters(const ReportShape& shape) {
    QString letters;
    for (ColumnKind k : shape.columnKinds)
        letters += k == ColumnKind::Integer ? 'i' : k == ColumnKind::Amount ? 'a' : 't';
    return letters;
}
