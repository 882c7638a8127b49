#pragma once
// The active sheet of an .xls workbook in its compound file, read from the workbook stream's
// own records: Excel 97-2003 (BIFF8: the shared strings with their continuations, LABELSST)
// and Excel 5.0/95 (BIFF5/7: LABEL texts in the workbook's code page); numbers (NUMBER, RK,
// MULRK), formula results (FORMULA, with STRING for text), booleans and errors (BOOLERR),
// RSTRING; dates by the XF and FORMAT records. The sheets are found by BOUNDSHEET, or in the
// order their substreams follow where BOUNDSHEET is wrong or missing; missing optional records
// (styles, window, code page) take their defaults.

#include "workbook/SheetCells.h"

#include <QString>

class ReadBudget;

// When the workbook opens on a chart sheet, its first worksheet is read and the sheet's note
// says so. Throws EWorkbookError when the file is damaged, encrypted or holds no worksheet.
SheetCells ReadXlsActiveSheet(const QString& path, ReadBudget& budget);
