#include "gui/GuiChartView.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

ReportChartView::ReportChartView(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->hide();
}

void ReportChartView::setData(const ChartData& data) {
    m_data = data;
    QChart* c = new QChart;
    c->legend()->hide();
    c->setTitle(data.title);
    c->setAnimationOptions(QChart::NoAnimation);
    if (!data.isEmpty()) {
        auto* set = new QBarSet(data.valueTitle);
        qint64 max = 0;
        for (qint64 v : data.values) {
            set->append(static_cast<qreal>(v));
            max = std::max(max, v);
        }
        set->setLabelColor(Qt::black);
        const bool bars = data.shape == ChartShape::Bars;
        QAbstractBarSeries* series =
            bars ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                 : static_cast<QAbstractBarSeries*>(new QBarSeries);
        series->append(set);
        series->setLabelsVisible(data.count() <= 40);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        c->addSeries(series);
        auto* categories = new QBarCategoryAxis;
        categories->append(data.categories);
        categories->setTitleText(data.categoryTitle);
        auto* values = new QValueAxis;
        values->setRange(0, max > 0 ? max * 1.15 : 1);
        values->applyNiceNumbers();
        values->setLabelFormat(QStringLiteral("%d"));
        values->setTitleText(data.valueTitle);
        if (bars) {
            categories->setReverse(true); // the first (largest) at the top
            c->addAxis(categories, Qt::AlignLeft);
            c->addAxis(values, Qt::AlignBottom);
        } else {
            c->addAxis(categories, Qt::AlignBottom);
            c->addAxis(values, Qt::AlignLeft);
        }
        series->attachAxis(categories);
        series->attachAxis(values);
    }
    QChart* old = chart();
    setChart(c);
    delete old;
}

QList<qreal> ReportChartView::seriesValues() const {
    QList<qreal> values;
    for (QAbstractSeries* s : chart()->series())
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            for (QBarSet* set : bars->barSets())
                for (int i = 0; i < set->count(); ++i)
                    values.append(set->at(i));
    return values;
}

QStringList ReportChartView::axisCategories() const {
    for (QAbstractAxis* a : chart()->axes())
        if (auto* cat = qobject_cast<QBarCategoryAxis*>(a))
            return cat->categories();
    return {};
}
