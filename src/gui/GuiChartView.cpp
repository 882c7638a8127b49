/*
 * Shows a ChartData as horizontal bars for ChartShape::Bars, as a line for ChartShape::Line, and
 * as vertical bars otherwise. setData builds a fresh QChart each time and hides the category
 * axis's own labels. One ChartLabel per category takes their place, and layoutLabels places the
 * labels, chooses their font and widens the chart margins for them. Changing the margins moves the
 * plot area, whose signal runs layoutLabels again until the margins stop changing; m_layingOut
 * stops it from re-entering itself. Horizontal bars are fed in reverse, and the reading methods
 * undo this, so that they always report in the data's own order.
 */
#include "gui/GuiChartView.h"

#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QPainter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSmallestPixels = 9; // the smallest font a label takes before it is cut
constexpr double kGap = 6;         // between a label and the axis
// On a chart 500 pixels wide, horizontal bar labels get at most 200 pixels.
constexpr double kLabelRoom = 0.4; // of the chart's width, at most, for horizontal bars' labels

// One category label: its text drawn into its rectangle, right-aligned beside a horizontal
// bar, centred (on one or two lines) under a vertical one.
class ChartLabel : public QGraphicsItem {
public:
    // Made as a child item of the chart, so it is deleted together with that chart.
    explicit ChartLabel(QGraphicsItem* parent) : QGraphicsItem(parent) {}

    void set(const QString& text, const QFont& font, const QRectF& rect, Qt::Alignment align) {
        // Must come before the rectangle changes, or the scene keeps the old bounds and leaves
        // stale painting behind.
        prepareGeometryChange();
        m_text = text;
        m_font = font;
        m_rect = rect;
        m_align = align;
        update();
    }
    QString text() const { return m_text; }
    QFont font() const { return m_font; }

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setFont(m_font);
        painter->setPen(Qt::black);
        painter->drawText(m_rect, static_cast<int>(m_align), m_text);
    }

private:
    QString m_text;
    QFont m_font;
    QRectF m_rect;
    Qt::Alignment m_align = Qt::AlignCenter;
};

QFont withPixels(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

int pixelsOf(const QFont& font) {
    // A font set in points has pixelSize -1, so QFontInfo supplies the pixels it actually resolves
    // to.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// A label on two lines: at the blank nearest the middle, else (Chinese) after half its
// characters.
QString twoLines(const QString& text) {
    // For "New York City" the middle is 6, with blanks at 3 and 8. Distance 2 beats 3, so the
    // result is "New York\nCity". On a tie the first blank wins. A blank at index 0 is not used.
    // Text without blanks splits after (size+1)/2 characters, which is 3 of 5.
    const int middle = static_cast<int>(text.size()) / 2;
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') &&
            (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    if (best > 0)
        return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
    const int cut = (static_cast<int>(text.size()) + 1) / 2;
    return text.left(cut) + QLatin1Char('\n') + text.mid(cut);
}

double widest(const QFontMetricsF& fm, const QString& text) {
    double w = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

} // namespace

ReportChartView::ReportChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->hide();
}

// m_labels is cleared before the old chart is deleted below, because the labels are its children
// and are deleted with it.
void ReportChartView::setData(const ChartData& data) {
    m_data = data;
    m_labels.clear(); // they go with the old chart
    m_categoryTitle = nullptr;
    auto* c = new QChart;
    c->legend()->hide();
    c->setTitle(data.title);
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    c->layout()->setContentsMargins(0, 0, 0, 0);
    if (!data.isEmpty()) {
        const bool bars = data.shape == ChartShape::Bars;
        const int n = data.count();
        // Qt draws horizontal bars from the bottom up: the last given is the top one.
        auto ordered = [bars, n](const QList<qint64>& values, int k) {
            return values.value(bars ? n - 1 - k : k);
        };
        qint64 max = 0;
        const QStringList names = {data.valueTitle, data.secondTitle};
        const QList<qint64>* series[] = {&data.values, &data.secondValues};
        const int count = data.hasSecond() ? 2 : 1;
        QList<QAbstractSeries*> drawn;
        if (data.shape == ChartShape::Line) {
            for (int s = 0; s < count; ++s) {
                auto* line = new QLineSeries;
                line->setName(names[s]);
                for (int k = 0; k < n; ++k) {
                    const qint64 v = ordered(*series[s], k);
                    line->append(k, static_cast<qreal>(v));
                    max = std::max(max, v);
                }
                line->setPointsVisible(true);
                // Point labels appear only up to 24 points. Bar labels appear only up to 40 bars
                // in all, so 25 categories in two series (50 bars) show none.
                line->setPointLabelsVisible(n <= 24);
                line->setPointLabelsFormat(QStringLiteral("@yPoint"));
                line->setPointLabelsClipping(false);
                drawn.append(line);
            }
        } else {
            QAbstractBarSeries* barSeries =
                bars ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
            for (int s = 0; s < count; ++s) {
                auto* set = new QBarSet(names[s]);
                for (int k = 0; k < n; ++k) {
                    const qint64 v = ordered(*series[s], k);
                    set->append(static_cast<qreal>(v));
                    max = std::max(max, v);
                }
                set->setLabelColor(Qt::black);
                barSeries->append(set);
            }
            barSeries->setLabelsVisible(n * count <= 40);
            barSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
            drawn.append(barSeries);
        }
        // Two series say which is which; one needs no legend.
        c->legend()->setVisible(data.hasSecond());
        c->legend()->setAlignment(Qt::AlignTop);
        for (QAbstractSeries* s : drawn)
            c->addSeries(s);
        auto* categories = new QBarCategoryAxis;
        QStringList labels = data.categories;
        if (bars)
            std::reverse(labels.begin(), labels.end());
        categories->append(labels);
        categories->setLabelsVisible(false); // the view's own labels stand there
        categories->setGridLineVisible(false);
        auto* values = new QValueAxis;
        // 15% headroom keeps the bar labels outside the bars' ends inside the plot. A max of 200
        // gives 230 before applyNiceNumbers rounds it. If all values are 0 or less, the range is 0
        // to 1.
        values->setRange(0, max > 0 ? max * 1.15 : 1);
        values->applyNiceNumbers();
        values->setLabelFormat(QStringLiteral("%d"));
        // With two series the legend names them, so the axis carries no title.
        values->setTitleText(data.hasSecond() ? QString() : data.valueTitle);
        c->addAxis(categories, bars ? Qt::AlignLeft : Qt::AlignBottom);
        c->addAxis(values, bars ? Qt::AlignBottom : Qt::AlignLeft);
        for (QAbstractSeries* s : drawn) {
            s->attachAxis(categories);
            s->attachAxis(values);
        }

        // Each label's tooltip holds the full category, because the drawn text may be shortened.
        for (int i = 0; i < n; ++i) {
            auto* label = new ChartLabel(c);
            label->setToolTip(data.categories[i]);
            m_labels.append(label);
        }
        // Only a vertical layout has room under the plot for a category title.
        if (!bars && !data.categoryTitle.isEmpty()) {
            m_categoryTitle = new QGraphicsSimpleTextItem(data.categoryTitle, c);
            QFont bold = font();
            bold.setBold(true);
            m_categoryTitle->setFont(bold);
        }
        // Runs whenever the plot area moves, including after layoutLabels changes the margins.
        connect(c, &QChart::plotAreaChanged, this, [this] { layoutLabels(); });
    }
    // setChart releases the old chart without deleting it, so it is deleted here once replaced.
    QChart* old = chart();
    setChart(c);
    delete old;
    // With empty data this returns at once, because there are no labels.
    layoutLabels();
}

void ReportChartView::layoutLabels() {
    QChart* c = chart();
    if (m_layingOut || m_labels.isEmpty() || c->series().isEmpty())
        return;
    m_layingOut = true;
    const int n = m_data.count();
    const bool bars = m_data.shape == ChartShape::Bars;
    const QRectF plot = c->plotArea();
    const QFont base = font();
    QMargins margins = c->margins();

    if (bars) {
        // The font whose characters (as high as the font's size) fit beside the bars with a
        // pixel to spare, then a label area for the longest label.
        const double slot = plot.height() / n;
        int pixels = pixelsOf(base);
        while (pixels > kSmallestPixels && pixels + 1 > slot)
            --pixels;
        const QFont f = withPixels(base, pixels);
        const QFontMetricsF fm(f);
        double longest = 0;
        for (const QString& text : m_data.categories)
            longest = std::max(longest, fm.horizontalAdvance(text));
        // The longest label plus 2 pixels, capped at kLabelRoom of the chart's width. The left
        // margin adds a kGap on each side of this room.
        const double room = std::min(std::ceil(longest) + 2, c->size().width() * kLabelRoom);
        margins.setLeft(static_cast<int>(room + 2 * kGap));
        // Bars closer together than even the smallest font's lines: every so many labelled.
        const int every = std::max(1, static_cast<int>(std::ceil((pixels + 1) / slot)));
        for (int i = 0; i < n; ++i) {
            const double y = barEnd(i).y();
            const QString text = fm.elidedText(m_data.categories[i], Qt::ElideRight, room);
            auto* label = static_cast<ChartLabel*>(m_labels[i]);
            // Centred on its bar, the label's rectangle spans every slots, which is the room the
            // hidden neighbours leave.
            label->set(text, f,
                       QRectF(plot.left() - kGap - room, y - slot * every / 2, room, slot * every),
                       Qt::AlignRight | Qt::AlignVCenter);
            label->setVisible(i % every == 0);
        }
        // The bars' value labels take the same font.
        if (auto* series = qobject_cast<QAbstractBarSeries*>(c->series().first()))
            for (QBarSet* set : series->barSets())
                set->setLabelFont(f);
    } else {
        // One line if the labels fit under their bars, else two; else a smaller font; else cut.
        const double slot = plot.width() / n - 2;
        QFont f = withPixels(base, kSmallestPixels);
        int lines = 2;
        bool found = false;
        for (int pixels = pixelsOf(base); pixels >= kSmallestPixels && !found; --pixels) {
            for (int l = 1; l <= 2 && !found; ++l) {
                const QFontMetricsF fm(withPixels(base, pixels));
                bool fits = true;
                for (const QString& text : m_data.categories)
                    if (widest(fm, l == 1 ? text : twoLines(text)) > slot)
                        fits = false;
                if (fits) {
                    f = withPixels(base, pixels);
                    lines = l;
                    found = true;
                }
            }
        }
        const QFontMetricsF fm(f);
        const double height = lines * fm.lineSpacing();
        for (int i = 0; i < n; ++i) {
            const double x = barEnd(i).x();
            QString text = lines == 1 ? m_data.categories[i] : twoLines(m_data.categories[i]);
            if (widest(fm, text) > slot) {
                QStringList parts = text.split(QLatin1Char('\n'));
                for (QString& part : parts)
                    part = fm.elidedText(part, Qt::ElideRight, slot);
                text = parts.join(QLatin1Char('\n'));
            }
            auto* label = static_cast<ChartLabel*>(m_labels[i]);
            // Each rectangle is slot+2 wide and centred on its bar's x, so neighbouring labels do
            // not overlap.
            label->set(text, f, QRectF(x - (slot + 2) / 2, plot.bottom() + kGap, slot + 2, height),
                       Qt::AlignHCenter | Qt::AlignTop);
        }
        // The bottom margin holds the labels, a kGap above and below them, and the category title
        // with its half gap.
        double bottom = height + 2 * kGap;
        if (m_categoryTitle) {
            const QRectF r = m_categoryTitle->boundingRect();
            m_categoryTitle->setPos(plot.center().x() - r.width() / 2,
                                    plot.bottom() + kGap + height + kGap / 2);
            bottom += r.height() + kGap / 2;
        }
        margins.setBottom(static_cast<int>(std::ceil(bottom)));
    }
    m_layingOut = false;
    // The room the labels need; the chart lays itself out again and this runs once more.
    if (margins != c->margins())
        c->setMargins(margins);
}

// In a bar chart, series picks the bar set with that index; in a line chart, it picks the series
// with that index. An index out of range gives an empty list. Values for Bars are reversed back
// into the data's order.
QList<qreal> ReportChartView::seriesValues(int series) const {
    QList<qreal> values;
    const QList<QAbstractSeries*> all = chart()->series();
    for (QAbstractSeries* s : all) {
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s)) {
            const QList<QBarSet*> sets = bars->barSets();
            if (series < sets.size())
                for (int i = 0; i < sets[series]->count(); ++i)
                    values.append(sets[series]->at(i));
        }
    }
    if (series < all.size())
        if (auto* line = qobject_cast<QLineSeries*>(all[series]))
            for (const QPointF& p : line->points())
                values.append(p.y());
    if (m_data.shape == ChartShape::Bars)
        std::reverse(values.begin(), values.end());
    return values;
}

// The categories of the first category axis, in the data's order. A chart with no such axis gives
// an empty list.
QStringList ReportChartView::axisCategories() const {
    for (QAbstractAxis* a : chart()->axes())
        if (auto* cat = qobject_cast<QBarCategoryAxis*>(a)) {
            QStringList categories = cat->categories();
            if (m_data.shape == ChartShape::Bars)
                std::reverse(categories.begin(), categories.end());
            return categories;
        }
    return {};
}

// The chart position at the end of the first series' bar (or point) for a category. Under Bars the
// row index is flipped to n-1-category. No series, or an index outside the data, gives (0,0).
QPointF ReportChartView::barEnd(int category) const {
    QChart* c = chart();
    if (c->series().isEmpty() || category < 0 || category >= m_data.count())
        return {};
    const qreal value = static_cast<qreal>(m_data.values[category]);
    if (m_data.shape == ChartShape::Bars)
        return c->mapToPosition(QPointF(value, m_data.count() - 1 - category), c->series().first());
    return c->mapToPosition(QPointF(category, value), c->series().first());
}

QList<ReportChartView::Label> ReportChartView::categoryLabels() const {
    QList<Label> out;
    for (int i = 0; i < m_labels.size(); ++i) {
        const auto* label = static_cast<const ChartLabel*>(m_labels[i]);
        if (!label->isVisible())
            continue;
        // What the text covers: its widest line, and its lines' height as drawn (the ink).
        const QFontMetricsF fm(label->font());
        const QString text = label->text();
        const QStringList lines = text.split(QLatin1Char('\n'));
        const double ink = static_cast<double>(lines.size() - 1) * fm.lineSpacing() +
                           fm.tightBoundingRect(lines.last()).height();
        out.append(
            {i, text, label->toolTip(), label->boundingRect(), QSizeF(widest(fm, text), ink)});
    }
    return out;
}
