#pragma once
// The largest sheet and cell the workbook format allows, for reading and writing alike.

constexpr int kWorkbookMaxRows = 1048576;
constexpr int kWorkbookMaxCols = 16384;
constexpr int kWorkbookMaxCellChars = 32767;
