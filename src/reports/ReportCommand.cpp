// tambrix-stats report NAME: one report run headless, on the same course as its window.

#include "reports/ReportCommand.h"

#include "core/Cli.h"
#include "core/Errors.h"
#include "db/DbCommands.h"
#include "report/CliOutput.h"
#include "report/GridOutput.h"
#include "report/PdfReport.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"
#include "reports/ReportCatalogue.h"

namespace {

// The usage line printed at the head of the report list on every usage error.
const char kUsage[] = "tambrix-stats report NAME [--config FILE] [options] "
                      "[--format table|csv|xlsx|pdf] [--output FILE] [--sql]";

// The name column is padded to 20 characters, including the two leading spaces. leftJustified does
// not truncate, so a longer name pushes its summary further right.
QString reportList() {
    QString out = QStringLiteral("Usage: ") + QLatin1String(kUsage) +
                  QStringLiteral("\n\nRuns one report and prints its grid and totals.\n\n"
                                 "Reports:\n");
    for (const ReportEntry& e : ReportCatalogue())
        out += (QStringLiteral("  ") + e.name).leftJustified(20) + e.summary +
               QStringLiteral(" (") + e.title + QStringLiteral(")\n");
    out += QStringLiteral("\n`tambrix-stats report NAME --help` lists the options of a report.\n");
    return out;
}

// Prefixes the message with the program name and follows it with the whole report list, so a wrong
// or missing name shows what can be run.
int usage(const QString& message) {
    CliError(QStringLiteral("tambrix-stats: ") + message + QLatin1Char('\n') + reportList());
    return kExitUsage;
}

// Every statement of the run, each ended as the server's own clients end a batch.
QString statementsText(const QStringList& statements) {
    // A single statement is printed unchanged. Several are each followed directly by "go" and
    // CRLF, so every statement is ended as its own batch.
    if (statements.size() == 1)
        return statements.front();
    QString out;
    for (const QString& s : statements)
        out += s + QStringLiteral("go\r\n");
    return out;
}

} // namespace

int CmdReport(const QStringList& args) {
    // The report name must come before any option.
    if (args.isEmpty())
        return usage(QStringLiteral("report: which report? (NAME missing)"));
    const QString& name = args[0];
    // These forms are only recognised in place of the name; options after a known name are handled
    // by the parser.
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        CliPrint(reportList());
        return kExitOk;
    }
    const ReportEntry* entry = FindReport(name);
    if (!entry)
        return usage(QStringLiteral("report: unknown report '%1'").arg(name));

    CliCommand cmd(QStringLiteral("tambrix-stats report %1 [options]").arg(entry->name),
                   entry->title + QStringLiteral(": ") + entry->summary);
    // A Flag option is registered without a value, matching isSet-only reads in ReportOptions.
    for (const ReportOption& o : entry->options) {
        if (o.kind == OptionKind::Flag)
            cmd.addFlag(o.name, o.help);
        else
            cmd.addOption(o.name, o.valueName, o.help);
    }
    AddConfigOption(cmd);
    AddGridOutputOptions(cmd, true);
    cmd.addFlag(QStringLiteral("sql"), QStringLiteral("print the statement instead of running it"));
    cmd.addNote(
        QStringLiteral(
            "csv, and xlsx of a report without a chart, are written as the rows come, in little\n"
            "memory whatever their number; a failure on the way leaves no file at --output. A PDF\n"
            "of more than %1 pages is refused: use csv or xlsx for such a result.")
            .arg(kPdfMaxPages));
    // A result of 0 or more means parsing already decided the exit code (help or a parse error); a
    // negative result means carry on.
    const int parsed = cmd.parse(args.mid(1));
    if (parsed >= 0)
        return parsed;
    if (!cmd.positional().isEmpty())
        return cmd.usageError(
            QStringLiteral("unexpected argument '%1'").arg(cmd.positional().first()));

    GridOutputChoice output;
    const int outputError =
        ReadGridOutputOptions(cmd, &output, !cmd.isSet(QStringLiteral("sql")), true);
    if (outputError >= 0)
        return outputError;

    // Only options actually given go in, so defaults come from ReportOptions::value and date
    // rather than from the parser.
    QHash<QString, QString> given;
    for (const ReportOption& o : entry->options)
        if (cmd.isSet(o.name))
            given.insert(o.name, cmd.value(o.name));
    const ReportOptions options(&entry->options, given);
    // The entry's joint check runs only once every single value has passed, so it can rely on
    // valid values.
    QString error = options.check();
    if (error.isEmpty() && entry->check)
        error = entry->check(options);
    if (!error.isEmpty())
        return cmd.usageError(error);

    // The job is built here only to learn whether it is comparable; RunReportEntry builds it again
    // from the same options.
    const ReportJob job = entry->job(options);
    const CompareWith with = options.compareWith();
    if (with != CompareWith::None && !job.compare.comparable())
        return cmd.usageError(QStringLiteral("--compare needs a count over a period; this one "
                                             "counts the present state"));
    // With --sql no statement is run: the text the run would send is written to the output as
    // UTF-8.
    if (cmd.isSet(QStringLiteral("sql"))) {
        return WriteCliOutput(statementsText(EntryStatements(*entry, options, with)).toUtf8(),
                              output.path);
    }

    ReportRun run(entry->shape());
    run.prepare();
    // Ctrl-C cancels the running statement: the program ends with "查询已停止".
    QueryControl control;
    // Streaming is used only without a comparison, since the earlier period's figures must sit
    // beside each row.
    if (with == CompareWith::None && StreamsReportOutput(run, job, output.format)) {
        // The rows go to the output as they come; a stop or failure leaves no file.
        InterruptWatch interrupt([&control] { control.cancel(); });
        return StreamReportResult(
            run, entry->title, output,
            [&run, &job, &control](GridRowWriter& writer) { run.stream(job, writer, &control); },
            ReportTotalsText);
    }
    // The check runs as rows arrive. With a shape whose firstColumn is 1 and 4 fields it tests
    // against PdfMaxRows(5), and the exception ends the run before any file is written.
    if (output.format == OutputFormat::Pdf) // refused as soon as the rows pass the page limit
        run.setRowCheck([&run](int rows, int fields) {
            const int columns = run.shape().firstColumn + fields;
            if (rows > PdfMaxRows(columns))
                throw EWorkbookError(PdfTooLongMessage(columns));
        });
    {
        // The watch is scoped to the run, so Ctrl-C only cancels statements; the writing below
        // happens after its scope ends.
        InterruptWatch interrupt([&control] { control.cancel(); });
        RunReportEntry(run, *entry, options, with, &control);
    }
    // The document and its totals text are built from the finished run, and the write follows the
    // chosen format and path.
    const ReportDocument doc = DocumentOfRun(run, entry->title);
    return WriteReportResult(doc, ReportTotalsText(doc), output);
}
