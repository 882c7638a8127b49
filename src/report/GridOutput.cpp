#include "report/GridOutput.h"

#include "core/AnsiCodePage.h"
#include "report/ResultGrid.h"

#include <QRegularExpression>

#include <vector>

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
        w += IsWideAnsiChar(ch.unicode()) || ch.isHighSurrogate() ? 2 : 1;
    }
    return w;
}

QString PadToWidth(const QString& text, int width) {
    const int w = DisplayWidth(text);
    return w >= width ? text : text + QString(width - w, QLatin1Char(' '));
}

QString GridToTable(const ResultGrid& grid) {
    std::vector<int> widths(static_cast<size_t>(grid.colCount()), 0);
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(grid.cell(c, r)));
    QString out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QString line;
        for (int c = 0; c < grid.colCount(); ++c) {
            if (c > 0)
                line += QLatin1String("  ");
            line +=
                c + 1 < grid.colCount() ? PadToWidth(grid.cell(c, r), widths[c]) : grid.cell(c, r);
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

namespace {
// A plain decimal number ("12", "-48.00", a change "-4.3%"): written as it is, so that it stays
// a number.
bool isPlainNumber(const QString& v) {
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+(\\.[0-9]+)?%?")));
    return number.match(v).hasMatch();
}
} // namespace

QString CsvField(const QString& v) {
    QString q = v;
    // A spreadsheet takes a cell that begins with one of these for a formula and runs it; the
    // texts come from outside (titles, names), so such a cell is marked as text.
    if (!q.isEmpty() && QStringLiteral("=+-@\t\r").contains(q.front()) && !isPlainNumber(q))
        q.prepend(QLatin1Char('\''));
    if (!q.contains(QLatin1Char(',')) && !q.contains(QLatin1Char('"')) &&
        !q.contains(QLatin1Char('\n')) && !q.contains(QLatin1Char('\r')))
        return q;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QByteArray GridToCsv(const ResultGrid& grid) {
    QString out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.colCount(); ++c) {
            if (c > 0)
                out += QLatin1Char(',');
            out += CsvField(grid.cell(c, r));
        }
        out += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}
