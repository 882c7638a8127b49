#include "report/Workbook.h"

#include "db/Errors.h"

void WriteGridsToWorkbook(const QList<const ResultGrid*>&, const QString&) {
    throw EWorkbookError(QStringLiteral("Workbook writing is not available yet"));
}
