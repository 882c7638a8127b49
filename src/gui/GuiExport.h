#pragma once
// The export button of every window: the grids go into a new workbook that the desktop's
// spreadsheet application opens; where none can, the user is offered to save it.

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class ResultGrid;
struct ReportDocument;

// Writes the grids into a new workbook in the export folder, named baseName + ".xlsx" (the
// window's caption and period, e.g. "按借还日期分类_2026-11-13至2026-12-13"; the grid names when
// empty), with " (2)", " (3)" ... before ".xlsx" when that name is taken: never over an earlier
// export, nor over a file another copy of the program is writing. Then it hands the workbook to
// the desktop's spreadsheet application, which opens it in place: the user's changes are saved
// there. Where nothing opens it, the user is offered "另存为" with that name and told where the
// file was saved; declining keeps it in the export folder and says where. Errors are shown by
// the top-level error report; nothing is thrown. Returns the path where the workbook ends up
// (opened from the export folder, or saved), or empty text when none was written.
QString ExportGridsToExcel(const QList<const ResultGrid*>& grids, QWidget* parent,
                           const QString& baseName = QString());
// The same for a report's result: numbers as numbers, totals and chart (WriteReportWorkbook).
QString ExportReportToExcel(const ReportDocument& document, QWidget* parent,
                            const QString& baseName = QString());

// The default opener: asks the desktop which application opens an .xlsx workbook
// (xdg-mime), makes sure that application is installed, and opens the file with xdg-open.
// False when there is no such application or the opener reports a failure.
bool OpenWithDesktopApplication(const QString& path);

// The folder exported workbooks are kept in: "统计助手导出" in DocumentsFolder() (of
// gui/GuiSaveDialog), made when the
// first workbook is exported. The program never removes anything from it.
QString DefaultExportFolder();

// Hooks for tests and for desktops without a spreadsheet application. An empty function
// restores the default (OpenWithDesktopApplication, QFileDialog::getSaveFileName).
// The opener returns whether something took the file.
using WorkbookOpener = std::function<bool(const QString& path)>;
// The chooser returns the path to save to, or empty text when the user declines.
using SaveAsChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
void SetWorkbookOpener(WorkbookOpener opener);
void SetSaveAsChooser(SaveAsChooser chooser);
// The folder new workbooks are written to; empty text for DefaultExportFolder().
void SetExportFolder(const QString& folder);
