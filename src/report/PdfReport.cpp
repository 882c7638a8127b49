#include "report/PdfReport.h"

#include "core/Errors.h"
#include "report/ReportDocument.h"
#include "report/ResultGrid.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr double kMargin = 36.0; // half an inch
constexpr double kChartHeight = 300.0;
constexpr double kGap = 12.0;
constexpr double kCellPadding = 6.0; // 3 points on either side of a cell's text
constexpr double kMinColumnWidth = 24.0;
// Column widths are taken from the header row and the first rows only, so that the document
// can be painted as the rows come, in one pass.
constexpr int kSampleRows = 500;
// A cell's text wraps within its column; past this many lines it is cut with "…".
constexpr int kMaxCellLines = 12;

// WenQuanYi Micro Hei first: its characters map back to their own code points in the PDF's
// text layer, where Noto CJK gives some ideographs the code points of radicals that share
// their glyphs (text copied or searched in the PDF would not match).
QFont font(double points, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The font of the grid's cells (bold for the header row) with its measures on the PDF.
struct GridFont {
    GridFont(bool bold, QPaintDevice* device)
        : font(::font(9, bold)), metrics(font, device), lineHeight(metrics.lineSpacing()) {}
    QFont font;
    QFontMetricsF metrics;
    double lineHeight;
};

bool landscape(int columns) {
    return columns > 4;
}

QSizeF paintSize(int columns) {
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const QSizeF page = landscape(columns) ? a4.transposed() : a4;
    return {page.width() - 2 * kMargin, page.height() - 2 * kMargin};
}

// The rows of a page below a repeated header, for a page whose free height is given.
int rowsIn(double height) {
    return std::max(1, static_cast<int>(height / kPdfRowHeight) - 1);
}

// Moves each width towards its target, all in proportion to what they lack, within the room
// left on the page.
void growTowards(std::vector<double>& widths, const std::vector<double>& targets, double page) {
    double used = 0, lacking = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        used += widths[c];
        lacking += std::max(0.0, targets[c] - widths[c]);
    }
    const double room = page - used;
    if (room <= 0 || lacking <= 0)
        return;
    const double share = std::min(1.0, room / lacking);
    for (size_t c = 0; c < widths.size(); ++c)
        widths[c] += std::max(0.0, targets[c] - widths[c]) * share;
}

// Column widths from the header row and a sample of the first rows, never wider in all than
// the page: every column first gets its header's width, then as much as its typical cell needs
// (nine cells in ten of the sample fit), then the room left goes to the columns whose widest
// cell is wider still, in proportion to what they lack. A long text in one row therefore takes
// only the room that the other columns do not need; it wraps within its cell.
std::vector<double> columnWidths(const ResultGrid& grid, double pageWidth,
                                 const QFontMetricsF& header, const QFontMetricsF& cells) {
    const size_t columns = static_cast<size_t>(grid.colCount());
    std::vector<double> floor(columns), typical(columns), widest(columns);
    const int rows = std::min(grid.rowCount(), kSampleRows);
    for (size_t c = 0; c < columns; ++c) {
        const int col = static_cast<int>(c);
        std::vector<double> sample;
        for (int r = 1; r < rows; ++r) {
            const QString text = grid.cell(col, r);
            if (!text.isEmpty())
                sample.push_back(cells.horizontalAdvance(text));
        }
        floor[c] =
            std::max(kMinColumnWidth, header.horizontalAdvance(grid.cell(col, 0)) + kCellPadding);
        double usual = 0, most = 0;
        if (!sample.empty()) {
            std::sort(sample.begin(), sample.end());
            usual = sample[(sample.size() - 1) * 9 / 10];
            most = sample.back();
        }
        typical[c] = std::max(floor[c], usual + kCellPadding);
        widest[c] = std::max(typical[c], most + kCellPadding);
    }
    double sum = 0;
    for (double w : floor)
        sum += w;
    if (sum > pageWidth) { // more headers than a page is wide: all narrower alike
        for (double& w : floor)
            w *= pageWidth / sum;
        return floor;
    }
    std::vector<double> widths = floor;
    growTowards(widths, typical, pageWidth);
    growTowards(widths, widest, pageWidth);
    return widths;
}

// The lines of a cell's text within the width: wrapped at word boundaries, or anywhere in a
// word longer than the width (Chinese breaks between any two characters); at most maxLines,
// the last cut with "…" when the text goes on.
QStringList wrapText(const QString& text, const GridFont& f, QPaintDevice* device, double width,
                     int maxLines) {
    const QFontMetricsF& fm = f.metrics;
    const bool breaks = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!breaks && fm.horizontalAdvance(text) <= width)
        return {text};
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator))
        .replace(QLatin1Char('\n'), QChar::LineSeparator)
        .replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextLayout layout(flat, f.font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            QString rest = flat.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(fm.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    for (QString& l : lines) {
        l.remove(QChar::LineSeparator);
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
    }
    return lines;
}

class PdfPainter {
public:
    PdfPainter(QPdfWriter* writer, const ReportDocument& doc)
        : m_writer(writer), m_doc(doc), m_grid(*doc.grid), m_size(paintSize(doc.grid->colCount())),
          m_headerFont(true, writer), m_cellFont(false, writer),
          m_widths(
              columnWidths(*doc.grid, m_size.width(), m_headerFont.metrics, m_cellFont.metrics)) {
        for (double w : m_widths)
            m_tableWidth += w;
    }

    void paint() {
        if (!m_painter.begin(m_writer))
            throw EWorkbookError(QStringLiteral("Cannot start the PDF document"));
        double y = heading();
        if (!m_doc.chart.isEmpty()) {
            chart(QRectF(0, y, m_size.width(), kChartHeight));
            y += kChartHeight + kGap;
        }
        // The grid, row after row as they come: the header row on top of every page, a row
        // as high as its most wrapped cell, a new page for a row that does not fit.
        const Row header = layoutRow(0, true);
        if (m_size.height() - y < header.height + 2 * kPdfRowHeight) {
            m_writer->newPage();
            y = 0;
        }
        paintRow(header, y);
        y += header.height;
        for (int r = 1; r < m_grid.rowCount(); ++r) {
            const Row row = layoutRow(r, false);
            if (y + row.height > m_size.height()) {
                m_writer->newPage();
                y = 0;
                paintRow(header, y);
                y += header.height;
            }
            paintRow(row, y);
            y += row.height;
        }
        m_painter.end();
    }

private:
    struct Row {
        bool header = false;
        std::vector<QStringList> cells;
        double height = kPdfRowHeight;
    };

    double textLine(double y, const QString& text, const QFont& f) {
        m_painter.setFont(f);
        const double h = QFontMetricsF(f, m_writer).height() + 4;
        m_painter.drawText(QRectF(0, y, m_size.width(), h), Qt::AlignLeft | Qt::AlignVCenter, text);
        return y + h;
    }

    double heading() {
        double y = textLine(0, m_doc.title, font(16, true));
        if (!m_doc.period.isEmpty())
            y = textLine(y, PeriodCaption(m_doc.period), font(10));
        for (const ReportTotal& t : m_doc.totals)
            y = textLine(y, t.caption + QLatin1Char(' ') + t.text, font(10, true));
        for (const QString& line : m_doc.notes)
            y = textLine(y, line, font(9));
        return y + kGap;
    }

    Row layoutRow(int r, bool header) {
        Row row;
        row.header = header;
        const GridFont& f = header ? m_headerFont : m_cellFont;
        int lines = 1;
        for (int c = 0; c < m_grid.colCount(); ++c) {
            row.cells.push_back(wrapText(m_grid.cell(c, r), f, m_writer,
                                         m_widths[static_cast<size_t>(c)] - kCellPadding,
                                         kMaxCellLines));
            lines = std::max(lines, static_cast<int>(row.cells.back().size()));
        }
        if (lines > 1)
            row.height = std::max(kPdfRowHeight, lines * f.lineHeight + kCellPadding);
        return row;
    }

    void paintRow(const Row& row, double y) {
        const GridFont& f = row.header ? m_headerFont : m_cellFont;
        m_painter.setFont(f.font);
        const double lineHeight = row.height > kPdfRowHeight ? f.lineHeight : kPdfRowHeight;
        const double top = row.height > kPdfRowHeight ? y + kCellPadding / 2 : y;
        if (row.header)
            m_painter.fillRect(QRectF(0, y, m_tableWidth, row.height), QColor(230, 230, 230));
        m_painter.setPen(QColor(190, 190, 190));
        m_painter.drawLine(QPointF(0, y + row.height), QPointF(m_tableWidth, y + row.height));
        m_painter.setPen(Qt::black);
        double x = 0;
        for (int c = 0; c < static_cast<int>(row.cells.size()); ++c) {
            const double w = m_widths[static_cast<size_t>(c)];
            const bool number = !row.header && m_doc.kind(c) != ColumnKind::Text;
            const Qt::Alignment align =
                (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            const QStringList& lines = row.cells[static_cast<size_t>(c)];
            for (int i = 0; i < lines.size(); ++i)
                m_painter.drawText(QRectF(x + kCellPadding / 2, top + i * lineHeight,
                                          w - kCellPadding, lineHeight),
                                   align, lines[i]);
            x += w;
        }
    }

    void chart(const QRectF& area) {
        const ChartData& c = m_doc.chart;
        m_painter.setPen(QColor(160, 160, 160));
        m_painter.drawRect(area);
        m_painter.setPen(Qt::black);
        m_painter.setFont(font(11, true));
        const QRectF titleRect(area.left(), area.top() + 4, area.width(), 20);
        m_painter.drawText(titleRect, Qt::AlignCenter, c.title);
        qint64 max = 1;
        for (qint64 v : c.values)
            max = std::max(max, v);
        for (qint64 v : c.secondValues)
            max = std::max(max, v);
        const QFont small = font(7);
        const QFontMetricsF fm(small, m_writer);
        m_painter.setFont(small);
        // The first series in blue, the second (an earlier period, the returns) in orange.
        const QColor colours[] = {QColor(70, 120, 180), QColor(230, 140, 40)};
        const int series = c.hasSecond() ? 2 : 1;
        auto valueOf = [&c](int s, int i) {
            return s == 0 ? c.values[i] : c.secondValues.value(i);
        };
        if (c.hasSecond())
            legend(QPointF(area.right() - 8, titleRect.bottom() + 2), colours, fm);
        const int n = c.count();
        if (c.shape == ChartShape::Bars) {
            const double labelWidth = std::min(140.0, area.width() * 0.3);
            const QRectF plot(area.left() + labelWidth + 8, titleRect.bottom() + 16,
                              area.width() - labelWidth - 60,
                              area.bottom() - titleRect.bottom() - 22);
            const double step = plot.height() / n;
            const double thick = step * 0.7 / series;
            for (int i = 0; i < n; ++i) {
                const double y = plot.top() + i * step;
                m_painter.drawText(QRectF(area.left() + 4, y, labelWidth, step),
                                   Qt::AlignRight | Qt::AlignVCenter,
                                   fm.elidedText(c.categories[i], Qt::ElideRight, labelWidth));
                for (int s = 0; s < series; ++s) {
                    const double top = y + step * 0.15 + s * thick;
                    const double w = plot.width() * static_cast<double>(valueOf(s, i)) / max;
                    m_painter.fillRect(QRectF(plot.left(), top, w, thick), colours[s]);
                    m_painter.drawText(QRectF(plot.left() + w + 3, top, 60, thick),
                                       Qt::AlignLeft | Qt::AlignVCenter,
                                       QString::number(valueOf(s, i)));
                }
            }
            return;
        }
        const QRectF plot(area.left() + 10, titleRect.bottom() + 26, area.width() - 20,
                          area.bottom() - titleRect.bottom() - 50);
        const double step = plot.width() / n;
        for (int i = 0; i < n; ++i)
            m_painter.drawText(QRectF(plot.left() + i * step, plot.bottom() + 2, step, 12),
                               Qt::AlignCenter,
                               fm.elidedText(c.categories[i], Qt::ElideRight, step));
        if (c.shape == ChartShape::Line) {
            // A point per month joined by a line; the values above the points while they fit.
            for (int s = 0; s < series; ++s) {
                QPolygonF line;
                for (int i = 0; i < n; ++i)
                    line << QPointF(plot.left() + (i + 0.5) * step,
                                    plot.bottom() -
                                        plot.height() * static_cast<double>(valueOf(s, i)) / max);
                m_painter.setPen(QPen(colours[s], 1.5));
                m_painter.drawPolyline(line);
                m_painter.setPen(Qt::black);
                if (n <= 24)
                    for (int i = 0; i < n; ++i)
                        m_painter.drawText(
                            QRectF(line[i].x() - step / 2 - 10, line[i].y() - 12, step + 20, 12),
                            Qt::AlignCenter, QString::number(valueOf(s, i)));
            }
            return;
        }
        const double width = step * 0.7 / series;
        for (int i = 0; i < n; ++i) {
            for (int s = 0; s < series; ++s) {
                const double x = plot.left() + i * step + step * 0.15 + s * width;
                const double h = plot.height() * static_cast<double>(valueOf(s, i)) / max;
                m_painter.fillRect(QRectF(x, plot.bottom() - h, width, h), colours[s]);
                m_painter.drawText(QRectF(x - 10, plot.bottom() - h - 12, width + 20, 12),
                                   Qt::AlignCenter, QString::number(valueOf(s, i)));
            }
        }
    }

    // The two series' names with their colours, ending at topRight.
    void legend(const QPointF& topRight, const QColor* colours, const QFontMetricsF& fm) {
        const ChartData& c = m_doc.chart;
        const QString names[] = {c.valueTitle, c.secondTitle};
        double x = topRight.x();
        for (int s = 1; s >= 0; --s) {
            const double w = fm.horizontalAdvance(names[s]);
            x -= w;
            m_painter.drawText(QRectF(x, topRight.y(), w, 10), Qt::AlignLeft | Qt::AlignVCenter,
                               names[s]);
            x -= 12;
            m_painter.fillRect(QRectF(x, topRight.y() + 2, 8, 6), colours[s]);
            x -= 10;
        }
    }

    QPdfWriter* m_writer;
    const ReportDocument& m_doc;
    const ResultGrid& m_grid;
    QSizeF m_size;
    GridFont m_headerFont;
    GridFont m_cellFont;
    std::vector<double> m_widths;
    double m_tableWidth = 0;
    QPainter m_painter;
};

} // namespace

int PdfRowsPerPage(int gridColumns) {
    return rowsIn(paintSize(gridColumns).height());
}

int PdfMaxRows(int gridColumns) {
    return kPdfMaxPages * PdfRowsPerPage(gridColumns);
}

QString PdfTooLongMessage(int gridColumns) {
    return QStringLiteral("结果超过 %1 行，打印出来要超过 %2 页，不宜做成 PDF（上限 %2 页）。"
                          "请改用 CSV 或 Excel 工作簿（--format csv 或 --format xlsx）。")
        .arg(PdfMaxRows(gridColumns))
        .arg(kPdfMaxPages);
}

void WriteReportPdf(const ReportDocument& document, const QString& path) {
    const int columns = document.grid->colCount();
    if (document.grid->rowCount() - 1 > PdfMaxRows(columns))
        throw EWorkbookError(PdfTooLongMessage(columns));
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw EWorkbookError(QStringLiteral("Cannot write the PDF %1: no graphics layer to set "
                                            "its text with")
                                 .arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EWorkbookError(QStringLiteral("Cannot write the PDF %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(72); // one unit is one point
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("tambrix-stats"));
        writer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4),
            landscape(document.grid->colCount()) ? QPageLayout::Landscape : QPageLayout::Portrait,
            QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));
        PdfPainter(&writer, document).paint();
    }
    if (!file.commit())
        throw EWorkbookError(QStringLiteral("Cannot write the PDF %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
}
