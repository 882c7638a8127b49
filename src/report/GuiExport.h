#pragma once
// The export button of every window: the grids go into a new workbook that the desktop's
// spreadsheet application opens; where none can, the user is offered to save it.

#include <QList>

class QWidget;
class ResultGrid;

void ExportGridsToExcel(const QList<const ResultGrid*>& grids, QWidget* parent);
