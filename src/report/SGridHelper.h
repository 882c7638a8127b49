#pragma once
// Operations shared by every window's result grid.

#include "db/QueryResult.h"

#include <QDate>
#include <QString>

class ResultGrid;

// The style values: header colour red 211 green 182 blue 129, cell colour red 226 green 208
// blue 173, and the seven options (grid lines, range select, column sizing, row select).
constexpr quint32 kGridFixedColor = 8500947;
constexpr quint32 kGridColor = 11391202;
constexpr quint32 kGridOptions = 4255;
void StyleGrid(ResultGrid& grid);

// A modal box titled "错误" with the message text.
void ShowError(const QString& message);

void FillGridFromQuery(ResultGrid& grid, QueryResult& result, int firstCol, int firstRow);
void AppendGridFromQuery(ResultGrid& grid, QueryResult& result, int firstCol, int row);
void NumberRows(ResultGrid& grid, int col, int fromRow);
QString LongestCellText(const ResultGrid& grid, int col, int fromRow);
int TextPixelWidth(const QString& text);
void AutoSizeColumn(ResultGrid& grid, int col);
void AutoSizeColumns(ResultGrid& grid);

// The default date range of the report windows: one calendar month back (clamped to the
// last day of the earlier month) to today.
QDate DefaultStartDate(const QDate& today);
