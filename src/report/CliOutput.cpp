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
    cmd.addNote(QStringLiteral("CSV: a cell that begins with =, +, -, @, a tab or a carriage "
                               "return is written\nwith a leading ' so that a spreadsheet shows "
                               "it as text and never runs it as a\nformula; a plain number such "
                               "as -48.00 stays a number."));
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

int WriteGridResult(const ResultGrid& grid, const QString& totals, const GridOutputChoice& choice,
                    const QString& heading) {
    const QString head = heading.isEmpty() ? QString() : heading + QLatin1Char('\n');
    int rc = kExitOk;
    switch (choice.format) {
    case OutputFormat::Table:
        return WriteCliOutput((head + GridToTable(grid) + totals).toUtf8(), choice.path);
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
        CliError(head + totals);
    else if (!CliPrint(head + totals))
        rc = kExitFailed;
    return rc;
}

QString ReportHeading(const ReportDocument& document) {
    QString heading = document.title + QLatin1Char('\n');
    if (!document.period.isEmpty())
        heading += PeriodCaption(document.period) + QLatin1Char('\n');
    return heading;
}

int WriteReportResult(const ReportDocument& document, const QString& totals,
                      const GridOutputChoice& choice) {
    const QString heading = ReportHeading(document);
    switch (choice.format) {
    case OutputFormat::Table:
    case OutputFormat::Csv:
        return WriteGridResult(*document.grid, totals, choice, heading);
    case OutputFormat::Xlsx:
        WriteReportWorkbook({document}, choice.path);
        break;
    case OutputFormat::Pdf:
        WriteReportPdf(document, choice.path);
        break;
    }
    return CliPrint(heading + QLatin1Char('\n') + totals) ? kExitOk : kExitFailed;
}
