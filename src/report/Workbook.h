#pragma once
// Writing result grids into a new .xlsx workbook: one sheet per grid, named after the grid,
// grid cell (c, r) to sheet cell (r + 1, c + 1), every cell as text.

#include <QList>
#include <QString>

class ResultGrid;

// Writes the grids into a new workbook at path (an existing file there is replaced). Every cell
// is a text cell with the text number format, so that a text that looks like a number stays
// text; an empty cell is written as a blank text-formatted cell, so that the sheet keeps every
// row and column of its grid. Rows are streamed to the file as they are written: memory does
// not grow with the number of rows.
// Throws EWorkbookError when a sheet name is invalid or repeated, a grid does not fit in a sheet,
// a cell holds more text than a sheet cell takes, or the file cannot be written.
void WriteGridsToWorkbook(const QList<const ResultGrid*>& grids, const QString& path);

// The largest sheet and cell the format allows.
constexpr int kWorkbookMaxRows = 1048576;
constexpr int kWorkbookMaxCols = 16384;
constexpr int kWorkbookMaxCellChars = 32767;
