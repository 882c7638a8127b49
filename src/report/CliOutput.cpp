/*
 * Registers and reads the --format and --output options shared by the report commands, then writes
 * a grid or a report in the chosen form. A table or CSV goes line by line through an OutputStream,
 * and a workbook or PDF goes through its own writer. ReadGridOutputOptions fills the
 * GridOutputChoice that every writer here takes. With CSV on standard output, WriteGridFrame sends
 * the heading and totals to the error stream so that the CSV bytes stand alone.
 * StreamsReportOutput decides whether a run may be written while its rows arrive, and
 * StreamReportResult does that writing, building the final ReportDocument from the run after
 * rows(writer) returns.
 */
#include "report/CliOutput.h"

#include "core/Cli.h"
#include "core/FileOutput.h"
#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"

#include <vector>

// The two help texts differ only in whether pdf is offered, and the table note quotes
// kTableCellWidth, so the help follows the table writer's cut width.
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
    cmd.addNote(QStringLiteral("Table: each column as wide as its widest cell, but a cell wider "
                               "than %1 terminal\ncolumns (a long title) is cut to %1 with "
                               "\"…\"; csv and xlsx keep every text whole.")
                    .arg(kTableCellWidth));
}

// Returns -1 on success so that it cannot be mistaken for an exit code. When --format is absent,
// the format keeps GridOutputChoice's default, Table. Pdf is refused when withPdf is false, even
// though ParseOutputFormat accepts it.
int ReadGridOutputOptions(const CliCommand& cmd, GridOutputChoice* choice, bool xlsxNeedsFile,
                          bool withPdf) {
    if (cmd.isSet(QStringLiteral("format")) &&
        (!ParseOutputFormat(cmd.value(QStringLiteral("format")), &choice->format) ||
         (choice->format == OutputFormat::Pdf && !withPdf)))
        return cmd.usageError(withPdf ? QStringLiteral("--format must be table, csv, xlsx or pdf")
                                      : QStringLiteral("--format must be table, csv or xlsx"));
    // The value is read even when the option is unset; it is then empty, which means standard
    // output. Only an --output that is given but empty is an error.
    choice->path = cmd.value(QStringLiteral("output"));
    if (cmd.isSet(QStringLiteral("output")) && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--output needs a file name"));
    if (xlsxNeedsFile && choice->format == OutputFormat::Xlsx && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--format xlsx needs --output FILE"));
    // This check is gated by xlsxNeedsFile as well, so a caller passing false also lets pdf go
    // without a file.
    if (xlsxNeedsFile && choice->format == OutputFormat::Pdf && choice->path.isEmpty())
        return cmd.usageError(QStringLiteral("--format pdf needs --output FILE"));
    return -1;
}

// With an empty path the bytes are printed; otherwise WriteFileWhole's failure reason, returned in
// why, goes into the error message.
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

namespace {

// The rows as CSV into a stream.
class CsvRowWriter : public GridRowWriter {
public:
    // The CSV start is written as soon as the writer exists, before any header or row.
    explicit CsvRowWriter(OutputStream& out) : m_out(out) { m_out.write(CsvStart()); }
    // Header cells go through row() like data cells, so both are escaped alike. The texts vector
    // must outlive views, whose entries point into it.
    void header(const QStringList& cells) override {
        std::vector<QByteArray> texts;
        for (const QString& c : cells)
            texts.push_back(c.toUtf8());
        const std::vector<QByteArrayView> views(texts.begin(), texts.end());
        row(views.data(), static_cast<int>(views.size()));
    }
    void row(const QByteArrayView* cells, int count) override {
        // Reusing one buffer means a long result does not allocate a line per row.
        m_line.resize(0); // keeps its room
        AppendCsvRow(m_line, cells, count);
        m_out.write(m_line);
    }

private:
    OutputStream& m_out;
    QByteArray m_line;
};

} // namespace

// With CSV on standard output the text goes to standard error and the result is always kExitOk; in
// every other case, CliPrint's success decides.
int WriteGridFrame(const QString& text, const GridOutputChoice& choice) {
    if (choice.format == OutputFormat::Csv && choice.path.isEmpty()) {
        CliError(text);
        return kExitOk;
    }
    return CliPrint(text) ? kExitOk : kExitFailed;
}

int WriteGridResult(const ResultGrid& grid, const QString& totals, const GridOutputChoice& choice,
                    const QString& heading) {
    // The heading gets its line end only when it is not empty, so an untitled result does not
    // start with a blank line.
    const QString head = heading.isEmpty() ? QString() : heading + QLatin1Char('\n');
    switch (choice.format) {
    case OutputFormat::Table: {
        // Line by line: the grid is held once, as its result; the table never as a whole.
        OutputStream out(choice.path);
        out.write(head.toUtf8());
        WriteGridTable(grid, [&out](const QByteArray& line) { out.write(line); });
        // The totals go into the same stream as the table, so with --output they end up in the
        // file, and this case returns before the frame below.
        out.write(totals.toUtf8());
        out.finish();
        return kExitOk;
    }
    case OutputFormat::Csv: {
        // Row by row from the grid: the CSV is never held whole.
        OutputStream out(choice.path);
        WriteGridCsv(grid, [&out](const QByteArray& bytes) { out.write(bytes); });
        out.finish();
        break;
    }
    case OutputFormat::Xlsx:
        // The workbook and PDF writers take only choice.path; ReadGridOutputOptions requires it
        // when xlsxNeedsFile is set.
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
    // Only CSV, xlsx and pdf reach this point; a table has already written its heading and totals.
    return WriteGridFrame(head + totals, choice);
}

QString ReportHeading(const ReportDocument& document) {
    QString heading = document.title + QLatin1Char('\n');
    if (!document.period.isEmpty())
        heading += PeriodCaption(document.period) + QLatin1Char('\n');
    return heading;
}

QString ReportTotalsText(const ReportDocument& document) {
    QString out;
    for (const ReportTotal& t : document.totals)
        out += t.caption + QLatin1Char(' ') + t.text + QLatin1Char('\n');
    for (const QString& line : document.notes)
        out += line + QLatin1Char('\n');
    return out;
}

// The table and CSV take the heading from WriteGridResult. The workbook and PDF get the document
// itself, and then the heading, a blank line and the totals are printed on standard output.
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

// CSV streams whenever the run can stream, and xlsx only when the headers imply no chart; every
// other format never streams. The headers are the run's shape headers, overlaid position by
// position with job.headers and padded with empty names. They are put into a one-row grid so that
// GridHasChart can judge from the header row alone; the max keeps that grid at least one column
// wide.
bool StreamsReportOutput(const ReportRun& run, const ReportJob& job, OutputFormat format) {
    if (!run.canStream(job))
        return false;
    if (format == OutputFormat::Csv)
        return true;
    if (format != OutputFormat::Xlsx)
        return false;
    QStringList headers = run.shape().headers;
    for (int c = 0; c < job.headers.size(); ++c) {
        while (headers.size() <= c)
            headers.append(QString());
        headers[c] = job.headers[c];
    }
    ResultGrid first(std::max(1, static_cast<int>(headers.size())), 1);
    first.setRowCells(0, 0, headers.constData(), static_cast<int>(headers.size()));
    return !GridHasChart(first);
}

// The workbook gets one sheet named after the run's grid and a callback that builds the document
// from the run. The rows are fed, then endStream takes the document as it stands once every row is
// in.
int StreamReportResult(ReportRun& run, const QString& caption, const GridOutputChoice& choice,
                       const std::function<void(GridRowWriter&)>& rows,
                       const std::function<QString(const ReportDocument&)>& totals) {
    if (choice.format == OutputFormat::Xlsx) {
        ReportWorkbook workbook(choice.path, false);
        const int sheet = workbook.addSheet(run.grid().name());
        GridRowWriter& writer =
            workbook.stream(sheet, [&run, &caption] { return DocumentOfRun(run, caption); });
        rows(writer);
        const ReportDocument document = DocumentOfRun(run, caption);
        workbook.endStream(document);
        workbook.finish();
        return CliPrint(ReportHeading(document) + QLatin1Char('\n') + totals(document))
                   ? kExitOk
                   : kExitFailed;
    }
    // Every choice other than xlsx is written as CSV here, since StreamsReportOutput admits only
    // CSV and the workbook.
    OutputStream out(choice.path);
    CsvRowWriter writer(out);
    rows(writer);
    out.finish();
    // The document is built after finish, so the totals cover every row written.
    const ReportDocument document = DocumentOfRun(run, caption);
    return WriteGridFrame(ReportHeading(document) + QLatin1Char('\n') + totals(document), choice);
}
