#pragma once
// The chart of a report window's result, drawn with Qt Charts from the report's ChartData:
// vertical bars for keys in their natural order, horizontal bars (largest at the top) for
// counts in count order. An empty result gives an empty chart with its title.

#include "report/ChartData.h"

#include <QtCharts/QChartView>

class ReportChartView : public QChartView {
    Q_OBJECT
public:
    explicit ReportChartView(QWidget* parent = nullptr);

    void setData(const ChartData& data);
    const ChartData& data() const { return m_data; }

    // What is drawn, for checks: the bar values and the category labels in series order.
    QList<qreal> seriesValues() const;
    QStringList axisCategories() const;

private:
    ChartData m_data;
};
