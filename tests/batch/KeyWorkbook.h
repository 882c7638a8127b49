#pragma once
// A one-column workbook as the batch look-ups read it: the title, then the keys, one per row.

#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <QString>
#include <QStringList>

inline QString WriteKeyWorkbook(const QString& path, const QStringList& column) {
    ResultGrid g(1, int(column.size()));
    for (int r = 0; r < column.size(); ++r)
        g.setCell(0, r, column[r]);
    WriteGridsToWorkbook({&g}, path);
    return path;
}
