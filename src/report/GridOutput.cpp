/*
 * Turns a ResultGrid into an aligned terminal table or into CSV bytes, and reads an output format
 * from its name. The table takes two passes: the first finds each column's width from all rows,
 * capped at kTableCellWidth, and the second cuts, pads and joins each row and hands it to put as
 * UTF-8. The CSV is handed to put as the byte-order mark first, then one row at a time, built in a
 * reused buffer. Widths count terminal columns, with a surrogate pair counted once.
 */
#include "report/GridOutput.h"

#include "core/AnsiCodePage.h"
#include "report/ResultGrid.h"

#include <algorithm>
#include <cstring>

#include <vector>

// Matching is exact and case-sensitive, so "CSV" is refused; on false, *format is left unchanged.
bool ParseOutputFormat(const QString& text, OutputFormat* format) {
    if (text == QLatin1String("table"))
        *format = OutputFormat::Table;
    else if (text == QLatin1String("csv"))
        *format = OutputFormat::Csv;
    else if (text == QLatin1String("xlsx"))
        *format = OutputFormat::Xlsx;
    else if (text == QLatin1String("pdf"))
        *format = OutputFormat::Pdf;
    else
        return false;
    return true;
}

int DisplayWidth(const QString& text) {
    int w = 0;
    for (QChar ch : text) {
        if (ch.isLowSurrogate())
            continue;
        // A character outside the BMP counts 2 columns through its high surrogate, while its low
        // surrogate adds nothing, so a pair is counted once.
        w += IsWideAnsiChar(ch.unicode()) || ch.isHighSurrogate() ? 2 : 1;
    }
    return w;
}

QString PadToWidth(const QString& text, int width) {
    const int w = DisplayWidth(text);
    // Never shortens: text already at or past width comes back unchanged.
    return w >= width ? text : text + QString(width - w, QLatin1Char(' '));
}

QString CutToWidth(const QString& text, int width) {
    if (DisplayWidth(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    // If width is below the ellipsis's own width, room is negative, no character fits, and the
    // result is the ellipsis alone.
    const int room = width - DisplayWidth(ellipsis);
    QString cut;
    int w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // A low surrogate costs 0, so it always follows a high surrogate that fitted.
        const int cw = ch.isLowSurrogate() ? 0 : DisplayWidth(QString(ch));
        if (w + cw > room)
            break;
        cut += ch;
        w += cw;
    }
    // Drops a high surrogate left at the end without its low half.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut + ellipsis;
}

void WriteGridTable(const ResultGrid& grid, const std::function<void(const QByteArray&)>& put) {
    const int cols = grid.colCount();
    std::vector<int> widths(static_cast<size_t>(cols), 0);
    // First pass over every row: a column's width is its widest cell, capped at kTableCellWidth,
    // so every cut cell of the second pass fits its column.
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < cols; ++c)
            widths[c] =
                std::max(widths[c], std::min(kTableCellWidth, DisplayWidth(grid.cell(c, r))));
    QString line;
    for (int r = 0; r < grid.rowCount(); ++r) {
        line.resize(0); // keeps its room
        for (int c = 0; c < cols; ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            const QString cell = CutToWidth(grid.cell(c, r), kTableCellWidth);
            // The last column is not padded, so a row carries no blanks after its last text.
            line += c + 1 < cols ? PadToWidth(cell, widths[c]) : cell;
        }
        // Trailing blanks can still remain from the separator before an empty last cell, or from a
        // cell's own text.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        line += QLatin1Char('\n');
        put(line.toUtf8());
    }
}

// Gathers the UTF-8 lines into one buffer and decodes them back into one text.
QString GridToTable(const ResultGrid& grid) {
    QByteArray out;
    WriteGridTable(grid, [&out](const QByteArray& line) { out += line; });
    return QString::fromUtf8(out);
}

namespace {
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// A plain decimal number ("12", "-48.00", a change "-4.3%"): written as it is, so that it stays
// a number.
bool isPlainNumber(QByteArrayView v) {
    // Example: "-4.3%" passes the sign, "4", ".", "3" and "%" and reaches the end, so it is true;
    // "-", "1.", ".5" and "1e3" are false.
    qsizetype i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    const qsizetype digits = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    if (i == digits)
        return false;
    if (i < v.size() && v[i] == '.') {
        const qsizetype fraction = ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        if (i == fraction)
            return false;
    }
    if (i < v.size() && v[i] == '%')
        ++i;
    return i == v.size();
}
} // namespace

namespace {
// Appends bytes without the checks of a general insertion (rows are appended cell by cell).
void put(QByteArray& out, const char* data, qsizetype size) {
    if (size <= 0)
        return; // an empty cell may come with a null pointer, which memcpy must not see
    // Grows the buffer in place and copies into the new tail.
    const qsizetype at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, static_cast<size_t>(size));
}
} // namespace

// Examples: "=SUM(A1)" becomes '=SUM(A1); "-48.00" stays as it is; "a,b" becomes "a,b" in quotes;
// "=a,b" puts the apostrophe inside the quotes; each quote inside a quoted field is doubled.
void AppendCsvField(QByteArray& out, QByteArrayView v) {
    // A spreadsheet takes a cell that begins with one of these for a formula and runs it; the
    // texts come from outside (titles, names), so such a cell is marked as text.
    const char first = v.isEmpty() ? '\0' : v.front();
    const bool formula = (first == '=' || first == '+' || first == '-' || first == '@' ||
                          first == '\t' || first == '\r') &&
                         !isPlainNumber(v);
    bool quote = false;
    for (char ch : v)
        if (ch == ',' || ch == '"' || ch == '\n' || ch == '\r') {
            quote = true;
            break;
        }
    if (!quote && !formula) {
        put(out, v.data(), v.size());
        return;
    }
    if (quote)
        out += '"';
    if (formula)
        out += '\'';
    if (!quote) {
        put(out, v.data(), v.size());
        return;
    }
    for (char ch : v) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

QString CsvField(const QString& v) {
    QByteArray out;
    AppendCsvField(out, v.toUtf8());
    return QString::fromUtf8(out);
}

void AppendCsvRow(QByteArray& out, const QByteArrayView* cells, int count) {
    for (int c = 0; c < count; ++c) {
        if (c > 0)
            put(out, ",", 1);
        AppendCsvField(out, cells[c]);
    }
    put(out, "\r\n", 2);
}

QByteArray CsvStart() {
    return QByteArray("\xEF\xBB\xBF");
}

void AppendGridCsvRow(QByteArray& out, const ResultGrid& grid, int row) {
    // The views point into texts, so texts must stay alive until AppendCsvRow returns; both
    // vectors are sized up front, so no reallocation moves the bytes the views point to.
    std::vector<QByteArray> texts(static_cast<size_t>(grid.colCount()));
    std::vector<QByteArrayView> cells(texts.size());
    for (int c = 0; c < grid.colCount(); ++c) {
        texts[c] = grid.cell(c, row).toUtf8();
        cells[c] = texts[c];
    }
    AppendCsvRow(out, cells.data(), grid.colCount());
}

void WriteGridCsv(const ResultGrid& grid, const std::function<void(const QByteArray&)>& put) {
    // The mark goes out once, before any row.
    put(CsvStart());
    QByteArray line;
    for (int r = 0; r < grid.rowCount(); ++r) {
        line.resize(0); // keeps its room
        AppendGridCsvRow(line, grid, r);
        put(line);
    }
}

QByteArray GridToCsv(const ResultGrid& grid) {
    QByteArray out;
    WriteGridCsv(grid, [&out](const QByteArray& bytes) { out += bytes; });
    return out;
}
