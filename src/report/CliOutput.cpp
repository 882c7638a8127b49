#include "report/CliOutput.h"

#include "core/Cli.h"
#include "report/FileOutput.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

void AddGridOutputOptions(CliCommand& cmd) {
    cmd.addOption(QStringLiteral("format"), QStringLiteral("table|csv|xlsx"),
                  QStringLiteral("table (default), csv (the grid's cells) or an .xlsx workbook"));
    cmd.addOption(QStringLiteral("output"), QStringLiteral("FILE"),
                  QStringLiteral("write to FILE instead of standard output (xlsx: required)"));
}

int ReadGridOutputOptions(const CliCommand& cmd, GridOutputChoice* choice, bool xlsxNeedsFile) {
    if (cmd.isSet(QStringLiteral("format")) &&
        !ParseOutputFormat(cmd.value(QStringLiteral("format")), &choice->format))
        return cmd.usageError(QStringLiteral("--format must be table, csv or xlsx"));
    choice->path = cmd.value(QStringLiteral("output"));
    if (cmd.isSet(QStringLiteral("output")) && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--output needs a file name"));
    if (xlsxNeedsFile && choice->format == OutputFormat::Xlsx && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--format xlsx needs --output FILE"));
    return -1;
}

int WriteCliOutput(const QByteArray& bytes, const QString& path) {
    if (path.isEmpty())
        return CliPrintBytes(bytes) ? kExitOk : kExitFailed;
    QString why;
    if (!WriteFileWhole(path, bytes, &why)) {
        CliError(QStringLiteral("cannot write %1: %2").arg(path, why));
        return kExitFailed;
    }
    return kExitOk;
}

int WriteGridResult(const ResultGrid& grid, const QString& totals, const GridOutputChoice& choice) {
    int rc = kExitOk;
    switch (choice.format) {
    case OutputFormat::Table:
        return WriteCliOutput((GridToTable(grid) + totals).toUtf8(), choice.path);
    case OutputFormat::Csv:
        rc = WriteCliOutput(GridToCsv(grid), choice.path);
        break;
    case OutputFormat::Xlsx:
        WriteGridsToWorkbook({&grid}, choice.path);
        break;
    }
    if (choice.format == OutputFormat::Csv && choice.path.isEmpty())
        CliError(totals);
    else if (!CliPrint(totals))
        rc = kExitFailed;
    return rc;
}
