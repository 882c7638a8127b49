#pragma once
// The export button of every window: the grids go into a new workbook that the desktop's
// spreadsheet application opens; where none can, the user is offered to save it.

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class ResultGrid;
struct ReportDocument;

// Writes the grids into a new workbook under a fresh name in the temporary folder (never over
// an earlier export) and asks the desktop to open it. Where nothing opens it, the user may save
// it elsewhere ("另存为"); declining leaves it in the temporary folder and says where. Errors are
// shown by the top-level error report; nothing is thrown. Returns the path of the workbook
// written, or empty text when none was.
QString ExportGridsToExcel(const QList<const ResultGrid*>& grids, QWidget* parent);
// The same for a report's result: numbers as numbers, totals and chart (WriteReportWorkbook).
QString ExportReportToExcel(const ReportDocument& document, QWidget* parent);

// Hooks for tests and for desktops without a spreadsheet application. An empty function
// restores the default (QDesktopServices::openUrl, QFileDialog::getSaveFileName).
// The opener returns whether something took the file.
using WorkbookOpener = std::function<bool(const QString& path)>;
// The chooser returns the path to save to, or empty text when the user declines.
using SaveAsChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;
void SetWorkbookOpener(WorkbookOpener opener);
void SetSaveAsChooser(SaveAsChooser chooser);
// The folder new workbooks are written to; empty text for the system's temporary folder.
void SetExportFolder(const QString& folder);
