#pragma once
// How the report and batch commands hand their grid to the user: --format table|csv|xlsx and
// --output FILE, written once for both.

#include "report/GridOutput.h"

#include <QByteArray>
#include <QString>

#include <functional>

class CliCommand;
class GridRowWriter;
class ReportRun;
class ResultGrid;
struct ReportDocument;
struct ReportJob;

// Adds --format and --output to a command; withPdf offers pdf as well.
void AddGridOutputOptions(CliCommand& cmd, bool withPdf = false);

struct GridOutputChoice {
    OutputFormat format = OutputFormat::Table;
    QString path; // empty: standard output
};

// Reads --format and --output; returns -1 when they are fine, else the usage error's exit code.
// A workbook needs a file unless xlsxNeedsFile is false (nothing will be written as a workbook).
int ReadGridOutputOptions(const CliCommand& cmd, GridOutputChoice* choice,
                          bool xlsxNeedsFile = true, bool withPdf = false);

// Writes bytes to the file (whole or not at all) or to standard output; returns the exit code.
int WriteCliOutput(const QByteArray& bytes, const QString& path);

// The grid in the chosen format followed by the totals text (one "caption value" per line),
// after a heading when there is one. Heading and totals frame the table; beside a CSV on
// standard output they go to standard error, so that the CSV stays clean; beside a file they
// go to standard output.
int WriteGridResult(const ResultGrid& grid, const QString& totals, const GridOutputChoice& choice,
                    const QString& heading = QString());

// Heading and totals after a grid written in the chosen format: beside a CSV on standard output
// on standard error, so that the CSV stays clean; otherwise on standard output.
int WriteGridFrame(const QString& text, const GridOutputChoice& choice);

// A report's result: a workbook with numbers as numbers, its chart and totals, or a PDF; the
// table and CSV as WriteGridResult writes them, headed by the report's title and period
// (ReportHeading).
int WriteReportResult(const ReportDocument& document, const QString& totals,
                      const GridOutputChoice& choice);

// The title and the period line of a report, each followed by a line end.
QString ReportHeading(const ReportDocument& document);
// The totals of a report, one "caption value" a line (a comparison's among them), then its
// summary lines.
QString ReportTotalsText(const ReportDocument& document);

// Whether a run's rows can go to the output as they come from the backend: CSV, and the
// workbook of a report without a chart (the chart's table stands beside the first rows and is
// made from all of them). The table (its columns as wide as their widest cell) and the PDF (its
// totals on the first page) need every row first.
bool StreamsReportOutput(const ReportRun& run, const ReportJob& job, OutputFormat format);

// A report written as its rows come: rows(writer) runs the report (ReportRun::stream) into the
// writer for the chosen output, which is put in place only when the run and the writing have
// succeeded; then the heading and totals(document) as WriteReportResult writes them. Returns
// the exit code; a failure while the rows come throws, and leaves nothing at --output.
int StreamReportResult(ReportRun& run, const QString& caption, const GridOutputChoice& choice,
                       const std::function<void(GridRowWriter&)>& rows,
                       const std::function<QString(const ReportDocument&)>& totals);
