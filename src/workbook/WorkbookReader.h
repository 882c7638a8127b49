#pragma once
// Reading the cells of a workbook that the user picks: the whole sheet is read into memory
// once, then walked. The format is told by the file's contents, not its name: .xlsx (Office
// Open XML, XlsxReader) or .xls (Excel 97-2003 in a compound file, XlsReader).
//
// Whatever a file says, reading it costs time in proportion to its size and memory in
// proportion to the cells it holds: a sheet has at most 1,048,576 rows and 16,384 columns,
// rows keep only the cells they hold, and everything a workbook inflates to (its parts
// uncompressed, its texts, its cells and the table an import lays them out in) draws on one
// budget (ReadBudget); a workbook beyond it is refused ("工作簿太大…"). An .xls file's
// compound-file structure is checked before its workbook stream is read.

#include "workbook/CellDisplay.h"
#include "workbook/SheetCells.h"

#include <QString>

// Reads the active sheet of the workbook at path, the sheet the workbook opens on: for .xlsx
// its active tab; for .xls the tab recorded in the workbook's window record (where it cannot be
// found, the first sheet). Where that is a chart sheet, the first worksheet is read and the
// sheet's note() names both.
// Every cell reads as the spreadsheet shows it, the same from both formats: shared and inline
// strings (rich text runs joined), numbers with at most 15 significant digits, cells formatted
// as dates or times as "2024-01-15", "08:30:00" or "2024-01-15 08:30:00", booleans ("TRUE",
// "FALSE"), error values ("#N/A") and formula cells as their last computed value.
// Throws EWorkbookError when the file cannot be opened, is not a workbook, or is damaged.
SheetCells ReadActiveSheet(const QString& path);

// What a workbook may inflate to, in bytes; beyond it ReadActiveSheet refuses the workbook.
constexpr qint64 kWorkbookBudget = qint64(1) << 30;
// The same with another budget (the tests show the limit on small workbooks).
SheetCells ReadActiveSheet(const QString& path, qint64 budget);
