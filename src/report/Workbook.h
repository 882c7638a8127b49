#pragma once
// Writing result grids into a new .xlsx workbook: one sheet per grid, named after the grid,
// grid cell (c, r) to sheet cell (r + 1, c + 1), every cell as text.

#include <QList>
#include <QString>

class ResultGrid;

// Throws EWorkbookError when the file cannot be written.
void WriteGridsToWorkbook(const QList<const ResultGrid*>& grids, const QString& path);
