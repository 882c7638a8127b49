#include "workbook/WorkbookReader.h"

#include "core/Errors.h"
#include "workbook/ReadBudget.h"
#include "workbook/XlsReader.h"
#include "workbook/XlsxReader.h"

#include <QFile>

SheetCells ReadActiveSheet(const QString& path) {
    return ReadActiveSheet(path, kWorkbookBudget);
}

SheetCells ReadActiveSheet(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EWorkbookError(QStringLiteral("无法打开工作簿 %1：%2")
                                 .arg(WorkbookDisplayPath(path), file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    ReadBudget budget(path, limit);
    SheetCells sheet;
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        sheet = ReadXlsxActiveSheet(path, budget);
    else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        sheet = ReadXlsActiveSheet(path, budget);
    else
        throw EWorkbookError(
            QStringLiteral("%1 不是Excel工作簿（.xls 或 .xlsx）").arg(WorkbookDisplayPath(path)));
    // The table an import lays the sheet out in: the rows down the first column by the
    // columns across the title row, every place of it held.
    int down = 0;
    while (down < sheet.maxRow() && !sheet.cell(down + 1, 1).isEmpty())
        ++down;
    int across = 0;
    while (across < sheet.maxCol() && !sheet.cell(1, across + 1).isEmpty())
        ++across;
    budget.charge(qint64(down) * across * kTableCellCost);
    return sheet;
}
