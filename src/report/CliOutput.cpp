#include "report/CliOutput.h"

#include "core/Cli.h"
#include "core/FileOutput.h"
#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

void AddGridOutputOptions(CliCommand& cmd, bool withPdf) {
    if (withPdf)
        cmd.addOption(QStringLiteral("format"), QStringLiteral("table|csv|xlsx|pdf"),
                      QStringLiteral("table (default), csv (the grid's cells), an .xlsx workbook "
                                     "or a PDF document"));
    else
        cmd.addOption(QStringLiteral("format"), QStringLiteral("table|csv|xlsx"),
                      QStringLiteral("table (default), csv (the grid's cells) or an .xlsx "
                                     "workbook"));
    cmd.addOption(QStringLiteral("output"), QStringLiteral("FILE"),
                  withPdf ? QStringLiteral("write to FILE instead of standard output (xlsx, pdf: "
                                           "required)")
                          : QStringLiteral("write to FILE instead of standard output (xlsx: "
                                           "required)"));
}

int ReadGridOutputOptions(const CliCommand& cmd, GridOutputChoice* choice, bool xlsxNeedsFile,
                          bool withPdf) {
    if (cmd.isSet(QStringLiteral("format")) &&
        (!ParseOutputFormat(cmd.value(QStringLiteral("format")), &choice->format) ||
         (choice->format == OutputFormat::Pdf && !withPdf)))
        return cmd.usageError(withPdf ? QStringLiteral("--format must be table, csv, xlsx or pdf")
                                      : QStringLiteral("--format must be table, csv or xlsx"));
    choice->path = cmd.value(QStringLiteral("output"));
    if (cmd.isSet(QStringLiteral("output")) && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--output needs a file name"));
    if (xlsxNeedsFile && choice->format == OutputFormat::Xlsx && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--format xlsx needs --output FILE"));
    if (xlsxNeedsFile && choice->format == OutputFormat::Pdf && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--format pdf needs --output FILE"));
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
    case OutputFormat::Pdf: {
        ReportDocument document;
        document.grid = &grid;
        document.title = grid.name();
        WriteReportPdf(document, choice.path);
        break;
    }
    }
    if (choice.format == OutputFormat::Csv && choice.path.isEmpty())
        CliError(totals);
    else if (!CliPrint(totals))
        rc = kExitFailed;
    return rc;
}

int WriteReportResult(const ReportDocument& document, const QString& totals,
                      const GridOutputChoice& choice) {
    switch (choice.format) {
    case OutputFormat::Table:
    case OutputFormat::Csv:
        return WriteGridResult(*document.grid, totals, choice);
    case OutputFormat::Xlsx:
        WriteReportWorkbook({document}, choice.path);
        break;
    case OutputFormat::Pdf:
        WriteReportPdf(document, choice.path);
        break;
    }
    CliPrint(totals);
    return kExitOk;
}
