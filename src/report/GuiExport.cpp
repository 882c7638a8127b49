#include "report/GuiExport.h"

// Takes the grids and parent widget without using them.
void ExportGridsToExcel(const QList<const ResultGrid*>&, QWidget*) {}
