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
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

constexpr double kMargin = 36.0; // half an inch
constexpr double kChartHeight = 300.0;
constexpr double kGap = 12.0;
constexpr int kSampleRows = 500;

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

// Column widths: as wide as their widest text among the first rows, scaled into the page.
std::vector<double> columnWidths(const ResultGrid& grid, double pageWidth) {
    const QFontMetricsF header(font(9, true));
    const QFontMetricsF cells(font(9));
    std::vector<double> widths(static_cast<size_t>(grid.colCount()), 24.0);
    const int rows = std::min(grid.rowCount(), kSampleRows);
    for (int c = 0; c < grid.colCount(); ++c) {
        double w = header.horizontalAdvance(grid.cell(c, 0));
        for (int r = 1; r < rows; ++r)
            w = std::max(w, cells.horizontalAdvance(grid.cell(c, r)));
        widths[static_cast<size_t>(c)] = std::max(24.0, w + 8.0);
    }
    double sum = 0;
    for (double w : widths)
        sum += w;
    if (sum > pageWidth)
        for (double& w : widths)
            w *= pageWidth / sum;
    return widths;
}

class PdfPainter {
public:
    PdfPainter(QPdfWriter* writer, const ReportDocument& doc)
        : m_writer(writer), m_doc(doc), m_grid(*doc.grid), m_size(paintSize(doc.grid->colCount())),
          m_widths(columnWidths(*doc.grid, m_size.width())) {}

    void paint() {
        if (!m_painter.begin(m_writer))
            throw EWorkbookError(QStringLiteral("Cannot start the PDF document"));
        double y = heading();
        if (!m_doc.chart.isEmpty()) {
            chart(QRectF(0, y, m_size.width(), kChartHeight));
            y += kChartHeight + kGap;
        }
        // The grid: the header row on top of every page.
        int row = 1;
        const int rows = m_grid.rowCount();
        if (m_size.height() - y < 3 * kPdfRowHeight) {
            m_writer->newPage();
            y = 0;
        }
        while (true) {
            gridRow(0, y, true);
            y += kPdfRowHeight;
            const int fit = std::max(1, static_cast<int>((m_size.height() - y) / kPdfRowHeight));
            for (int i = 0; i < fit && row < rows; ++i, ++row) {
                gridRow(row, y, false);
                y += kPdfRowHeight;
            }
            if (row >= rows)
                break;
            m_writer->newPage();
            y = 0;
        }
        m_painter.end();
    }

private:
    double textLine(double y, const QString& text, const QFont& f) {
        m_painter.setFont(f);
        const double h = QFontMetricsF(f).height() + 4;
        m_painter.drawText(QRectF(0, y, m_size.width(), h), Qt::AlignLeft | Qt::AlignVCenter, text);
        return y + h;
    }

    double heading() {
        double y = textLine(0, m_doc.title, font(16, true));
        if (!m_doc.period.isEmpty())
            y = textLine(y, QStringLiteral("统计期间: ") + m_doc.period, font(10));
        for (const ReportTotal& t : m_doc.totals)
            y = textLine(y, t.caption + QLatin1Char(' ') + t.text, font(10, true));
        for (const QString& line : m_doc.notes)
            y = textLine(y, line, font(9));
        return y + kGap;
    }

    void gridRow(int r, double y, bool header) {
        const QFont f = font(9, header);
        m_painter.setFont(f);
        const QFontMetricsF fm(f);
        double x = 0;
        if (header)
            m_painter.fillRect(QRectF(0, y, m_size.width(), kPdfRowHeight), QColor(230, 230, 230));
        m_painter.setPen(QColor(190, 190, 190));
        m_painter.drawLine(QPointF(0, y + kPdfRowHeight),
                           QPointF(m_size.width(), y + kPdfRowHeight));
        m_painter.setPen(Qt::black);
        for (int c = 0; c < m_grid.colCount(); ++c) {
            const double w = m_widths[static_cast<size_t>(c)];
            const bool number = !header && m_doc.kind(c) != ColumnKind::Text;
            const QString text = fm.elidedText(m_grid.cell(c, r), Qt::ElideRight, w - 6);
            m_painter.drawText(QRectF(x + 3, y, w - 6, kPdfRowHeight),
                               (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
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
        const QFont small = font(7);
        const QFontMetricsF fm(small);
        m_painter.setFont(small);
        const QColor bar(70, 120, 180);
        const int n = c.count();
        if (c.shape == ChartShape::Bars) {
            const double labelWidth = std::min(140.0, area.width() * 0.3);
            const QRectF plot(area.left() + labelWidth + 8, titleRect.bottom() + 6,
                              area.width() - labelWidth - 60,
                              area.bottom() - titleRect.bottom() - 12);
            const double step = plot.height() / n;
            for (int i = 0; i < n; ++i) {
                const double y = plot.top() + i * step;
                const double w = plot.width() * static_cast<double>(c.values[i]) / max;
                m_painter.fillRect(QRectF(plot.left(), y + step * 0.15, w, step * 0.7), bar);
                m_painter.drawText(QRectF(area.left() + 4, y, labelWidth, step),
                                   Qt::AlignRight | Qt::AlignVCenter,
                                   fm.elidedText(c.categories[i], Qt::ElideRight, labelWidth));
                m_painter.drawText(QRectF(plot.left() + w + 3, y, 60, step),
                                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(c.values[i]));
            }
        } else {
            const QRectF plot(area.left() + 10, titleRect.bottom() + 16, area.width() - 20,
                              area.bottom() - titleRect.bottom() - 40);
            const double step = plot.width() / n;
            for (int i = 0; i < n; ++i) {
                const double x = plot.left() + i * step;
                const double h = plot.height() * static_cast<double>(c.values[i]) / max;
                m_painter.fillRect(QRectF(x + step * 0.15, plot.bottom() - h, step * 0.7, h), bar);
                m_painter.drawText(QRectF(x, plot.bottom() + 2, step, 12), Qt::AlignCenter,
                                   fm.elidedText(c.categories[i], Qt::ElideRight, step));
                m_painter.drawText(QRectF(x - 10, plot.bottom() - h - 12, step + 20, 12),
                                   Qt::AlignCenter, QString::number(c.values[i]));
            }
        }
    }

    QPdfWriter* m_writer;
    const ReportDocument& m_doc;
    const ResultGrid& m_grid;
    QSizeF m_size;
    std::vector<double> m_widths;
    QPainter m_painter;
};

} // namespace

int PdfRowsPerPage(int gridColumns) {
    return rowsIn(paintSize(gridColumns).height());
}

void WriteReportPdf(const ReportDocument& document, const QString& path) {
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
