#pragma once
// Writing result grids into a new .xlsx workbook: one sheet per grid, named after the grid,
// grid cell (c, r) to sheet cell (r + 1, c + 1), every cell as text.

#include "workbook/SheetLimits.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class GridRowWriter;
class ResultGrid;
struct ReportDocument;

// Writes the grids into a new workbook at path (an existing file there is replaced). Every cell
// is a text cell with the text number format, so that a text that looks like a number stays
// text; an empty cell is written as a blank text-formatted cell, so that the sheet keeps every
// row and column of its grid. Rows are streamed to the file as they are written: memory does
// not grow with the number of rows.
// Throws EWorkbookError when a sheet name is invalid or repeated, a grid does not fit in a sheet,
// a cell holds more text than a sheet cell takes, or the file cannot be written.
void WriteGridsToWorkbook(const QList<const ResultGrid*>& grids, const QString& path);

// The workbook WriteGridsToWorkbook writes for one grid, its rows written as they become final,
// in order from row 0; the file appears at finish(), whole, and a stream given up before leaves
// nothing. Throws EWorkbookError as WriteGridsToWorkbook does (a row past what a sheet holds
// when it is written).
class GridWorkbookStream {
public:
    GridWorkbookStream(const QString& path, const QString& sheetName);
    ~GridWorkbookStream();
    GridWorkbookStream(const GridWorkbookStream&) = delete;
    GridWorkbookStream& operator=(const GridWorkbookStream&) = delete;

    void writeRow(const ResultGrid& grid, int row);
    void finish();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Writes report documents into a new workbook at path, one sheet each, for a spreadsheet to
// compute with: integer and amount columns as numbers (amounts with two decimals in the cell
// format), every other column as text, so that an identifier keeps its leading zeros and digits;
// a cell of a number column that holds no number stays text. Headers bold, columns as wide as
// their texts, the header row frozen, the totals with their captions and the summary lines below
// the grid, and the chart as a native chart drawn from the sheet's cells (from a small table of
// formulas beside the grid where the chart's order is not the grid's).
// With titles, each sheet starts with the document's title and period above the grid; without,
// the grid starts at A1.
// The file appears whole or not at all: the workbook is written beside it and renamed over it.
// Throws EWorkbookError as WriteGridsToWorkbook does.
void WriteReportWorkbook(const QList<ReportDocument>& documents, const QString& path,
                         bool titles = false);

class ReportSheetWriter;

// A report workbook written sheet after sheet, as WriteReportWorkbook writes it: a sheet's place
// is taken when it is added (a contents sheet can come first and be written last), its rows
// either from a whole document (write) or as they come (stream, then endStream with the
// document's totals): then nothing of the rows is held, the column widths coming from the first
// rows. A streamed sheet has no chart. The file appears at finish(), whole; a workbook given up
// before leaves nothing. Throws EWorkbookError as WriteReportWorkbook does; a streamed sheet
// whose rows pass what a sheet holds fails when they do.
class ReportWorkbook {
public:
    ReportWorkbook(const QString& path, bool titles);
    ~ReportWorkbook();
    ReportWorkbook(const ReportWorkbook&) = delete;
    ReportWorkbook& operator=(const ReportWorkbook&) = delete;

    int addSheet(const QString& name);
    void write(int sheet, const ReportDocument& document);
    // document() gives the title, period, column kinds and the captions of the totals when the
    // headers come.
    GridRowWriter& stream(int sheet, std::function<ReportDocument()> document);
    void endStream(const ReportDocument& document);
    void finish();

private:
    class Stream;
    struct Parts;
    std::unique_ptr<ReportSheetWriter> sheetWriter(int sheet, const ReportDocument& doc, int cols,
                                                   int rows);
    std::unique_ptr<Parts> m_parts;
    bool m_titles;
};
