#pragma once
// The chart of a grouped report's result, as data: categories and values in the order they are
// drawn, the titles, and where in the grid they come from. The windows draw it with Qt Charts,
// the workbook writer turns it into a native chart over the sheet's cells and the PDF writer
// paints it; all of them take it from here, so that they show the same thing.
//
// What a grid is charted by follows from its header row, which names what the report groups
// by: month (from the period's first month), weekday and hour in the natural order of the key;
// stations, departments and book classes in count order; the loan count distribution as readers per
// number of books held; top readers and top books as their first 20 rows; readers per department in
// grid order; calendar months ("年月") as a line in calendar order; the collection as copies per
// class in the grid's order. Rows of names are horizontal bars, the first row at the top.
//
// A second series stands beside the first where the grid has one: the earlier period of a
// comparison (the column "对比期"), or the returns beside the loans of a monthly trend.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class ResultGrid;

enum class ChartShape {
    None,    // the grid has no chart (a list of loans, of balances)
    Columns, // vertical bars, categories along the bottom
    Bars,    // horizontal bars, the first category at the top
    Line,    // a line through the categories, left to right (calendar months)
};

enum class ChartSource {
    GridRows,  // category and value are cells of grid rows firstRow … firstRow + count − 1
    KeySums,   // per key: the sum of the value column over the rows whose key column holds it
    KeyCounts, // per key: the number of rows whose value column holds it
};

struct ChartData {
    ChartShape shape = ChartShape::None;
    QString title;         // with the period when there is one
    QString categoryTitle; // the axis of the categories
    QString valueTitle;    // the axis of the values
    QStringList categories;
    QList<qint64> values; // one per category

    ChartSource source = ChartSource::GridRows;
    int categoryColumn = -1; // GridRows: the labels; KeySums: the key column
    int valueColumn = -1;    // the values (KeyCounts: the column counted by key)
    int firstRow = 1;        // GridRows: the first grid row drawn
    QList<qint64> keys;      // KeySums, KeyCounts: the key of each category

    // The second series, from its own column as the first comes from valueColumn (-1: none).
    QString secondTitle;
    int secondColumn = -1;
    QList<qint64> secondValues; // one per category

    bool hasSecond() const { return secondColumn >= 0; }

    bool isEmpty() const { return categories.isEmpty(); }
    int count() const { return static_cast<int>(categories.size()); }
};

// The most rows a top list draws.
constexpr int kChartTopRows = 20;

// The chart of the grid as it stands: title is what the chart shows (the report's name),
// period is added to it when not empty. No chart, or an empty one when the result has no rows.
// Months are drawn in the order of the period, from its first month on (11月, 12月, 1月 …).
ChartData MakeChartData(const ResultGrid& grid, const QString& title,
                        const QString& period = QString(), int firstMonth = 1);

// Whether a grid with these headers is charted at all.
bool GridHasChart(const ResultGrid& grid);

// "2024-03-01 至 2024-03-31".
QString PeriodText(const QDate& from, const QDate& to);

// The label of a weekday number as the database counts it (1 = Sunday … 7 = Saturday), with
// the number as the grid shows it: "日 (1)" … "六 (7)".
QString WeekdayLabel(int day);
