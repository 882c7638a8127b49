#pragma once
// A grid as the command line prints it: an aligned table for the terminal (CJK characters
// take two columns) or CSV for spreadsheets (UTF-8 with a byte-order mark).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class ResultGrid;

enum class OutputFormat { Table, Csv, Xlsx, Pdf };
bool ParseOutputFormat(const QString& text, OutputFormat* format);

// Terminal columns the text takes: 2 for a wide character, 1 otherwise.
int DisplayWidth(const QString& text);
// The text padded with blanks to the display width.
QString PadToWidth(const QString& text, int width);

// The aligned table: each column as wide as its widest cell, two blanks between columns, a
// cell wider than kTableCellWidth cut to that width with "…" (a long title would otherwise pad
// every line of the table). Written line by line: put(line) gets each line with its "\n".
constexpr int kTableCellWidth = 60;
void WriteGridTable(const ResultGrid& grid, const std::function<void(const QByteArray&)>& put);
QString GridToTable(const ResultGrid& grid);
// The text cut to at most width terminal columns, "…" at its end when it was cut.
QString CutToWidth(const QString& text, int width);

// The CSV of the grid (UTF-8 after its byte-order mark, CR LF after each row), handed to put
// the mark first and then a row at a time, or as one text.
void WriteGridCsv(const ResultGrid& grid, const std::function<void(const QByteArray&)>& put);
QByteArray GridToCsv(const ResultGrid& grid);
// The byte-order mark a CSV starts with.
QByteArray CsvStart();
// One CSV row of UTF-8 cells appended to out, CR LF included.
void AppendCsvRow(QByteArray& out, const QByteArrayView* cells, int count);
// Row r of the grid as one CSV row appended to out, as WriteGridCsv writes it.
void AppendGridCsvRow(QByteArray& out, const ResultGrid& grid, int row);
// One CSV field (RFC 4180 quoting). A text that begins with "=", "+", "-", "@", a tab or a
// carriage return gets a leading apostrophe, so that a spreadsheet shows it as text instead of
// running it as a formula; a plain number such as "-48.00" stays as it is.
QString CsvField(const QString& text);
// The same on the UTF-8 bytes of a cell, appended to out.
void AppendCsvField(QByteArray& out, QByteArrayView cell);
