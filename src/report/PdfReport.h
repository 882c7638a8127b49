#pragma once
// A report as a PDF document for printing or handing on: the title, the period, the totals
// and summary lines, the chart where the report has one, and the grid, page after page with
// the header row repeated at the top of each. Chinese text is set in an embedded CJK font.
//
// Needs a QGuiApplication (fonts); the command line creates one for this on the offscreen
// platform.

#include <QString>

struct ReportDocument;

// Portrait A4 in points: the height of a grid row and the grid rows a page holds after the
// first (whose room is shared with the heading and the chart).
constexpr double kPdfRowHeight = 18.0;
int PdfRowsPerPage(int gridColumns);

// A PDF is made for what someone would print: a result whose rows take more than this many
// pages is refused (CSV and workbooks take any number of rows).
constexpr int kPdfMaxPages = 2000;
// The most data rows a PDF of a grid of that many columns is made for: more would take more
// than kPdfMaxPages pages even if no cell wrapped.
int PdfMaxRows(int gridColumns);
// The refusal of a result of more rows than that, naming the limit and what to use instead.
QString PdfTooLongMessage(int gridColumns);

// Writes the document to path (replaced whole or not at all). Throws EWorkbookError, the
// error of the files the reports are written to, when the file cannot be written or there is
// no graphics layer, and with PdfTooLongMessage, before anything is painted, for a grid of more
// rows than PdfMaxRows.
void WriteReportPdf(const ReportDocument& document, const QString& path);
