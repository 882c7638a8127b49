#pragma once
// The chart of a report window's result, drawn with Qt Charts from the report's ChartData:
// vertical bars for keys in their natural order, horizontal bars for names, the first
// category (the largest, in a ranking) at the top, a line for calendar months; a second series
// (an earlier period, the returns) beside the first, with a legend. An empty result gives an
// empty chart with its title.
//
// The category labels are the view's own, laid out for the room the window has: horizontal
// bars get a label area as wide as their longest label (up to two fifths of the chart), and a
// smaller font where the bars are close together; vertical bars' labels wrap onto a second
// line or take a smaller font. Only a label that still does not fit is cut with "…", and every
// label shows its whole text as its tooltip.

#include "report/ChartData.h"

#include <QList>
#include <QRectF>
#include <QtCharts/QChartView>

class QGraphicsItem;
class QGraphicsSimpleTextItem;

class ReportChartView : public QChartView {
    Q_OBJECT
public:
    explicit ReportChartView(QWidget* parent = nullptr);

    void setData(const ChartData& data);
    const ChartData& data() const { return m_data; }

    // What is drawn, for checks: the values of a series (0 the first, 1 the second: an
    // earlier period, the returns) and the category labels, in the data's order (the first
    // category first).
    QList<qreal> seriesValues(int series = 0) const;
    QStringList axisCategories() const;
    // Where the end of category i's bar is drawn, in the chart's coordinates.
    QPointF barEnd(int category) const;

    struct Label {
        int category;    // its index in the data
        QString text;    // as drawn, its lines joined by "\n" (cut with "…" if it did not fit)
        QString toolTip; // the whole label
        QRectF rect;     // its room, in the chart's coordinates
        QSizeF needed;   // what the text covers when drawn: its widest line, its ink's height
    };
    // The labels drawn, in the data's order (where bars stand too close for a label each,
    // only every so many is drawn).
    QList<Label> categoryLabels() const;

private:
    // Places the labels for the plot area as it is now.
    void layoutLabels();

    ChartData m_data;
    QList<QGraphicsItem*> m_labels;
    QGraphicsSimpleTextItem* m_categoryTitle = nullptr;
    bool m_layingOut = false;
};
