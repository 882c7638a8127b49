#pragma once
// The active sheet of an .xlsx workbook (Office Open XML): the workbook part's sheets and active
// tab, the shared strings, the date formats of the styles, and the sheet's cells, each as the
// spreadsheet shows it.

#include "workbook/SheetCells.h"

#include <QString>

class ReadBudget;

// Throws EWorkbookError when the package is damaged or the active sheet is no worksheet.
SheetCells ReadXlsxActiveSheet(const QString& path, ReadBudget& budget);
