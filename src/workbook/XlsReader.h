#pragma once
// The active sheet of an .xls workbook (Excel 97-2003) in its compound file: the cells through
// FreeXL, and what FreeXL does not give (the active sheet, formula results, booleans and error
// values) from the workbook stream's own records.

#include "workbook/SheetCells.h"

#include <QString>

class ReadBudget;

// Throws EWorkbookError when the file is damaged, protected or holds no worksheet.
SheetCells ReadXlsActiveSheet(const QString& path, ReadBudget& budget);
