#pragma once
// A grid as the command line prints it: an aligned table for the terminal (CJK characters
// take two columns) or CSV for spreadsheets (UTF-8 with a byte-order mark).

#include <QByteArray>
#include <QString>

class ResultGrid;

enum class OutputFormat { Table, Csv, Xlsx, Pdf };
bool ParseOutputFormat(const QString& text, OutputFormat* format);

// Terminal columns the text takes: 2 for a wide character, 1 otherwise.
int DisplayWidth(const QString& text);
// The text padded with blanks to the display width.
QString PadToWidth(const QString& text, int width);

QString GridToTable(const ResultGrid& grid);
QByteArray GridToCsv(const ResultGrid& grid);
// One CSV field (RFC 4180 quoting). A text that begins with "=", "+", "-", "@", a tab or a
// carriage return gets a leading apostrophe, so that a spreadsheet shows it as text instead of
// running it as a formula; a plain number such as "-48.00" stays as it is.
QString CsvField(const QString& text);
