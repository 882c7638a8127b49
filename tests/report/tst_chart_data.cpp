// The chart of a result grid: which grids have one, the order of the categories (keys in their
// natural order, counts as the grid has them), the values beside them and the empty result.

#include "report/ChartData.h"
#include "report/ResultGrid.h"

#include <QtTest>

namespace {
// A grid from rows of cells joined with "|"; the first row is the header.
void fill(ResultGrid& grid, const QStringList& rows) {
    // The column count comes from the header row alone. A row such as "||" splits into three empty
    // cells, so it adds a blank row of the same width.
    const int cols = static_cast<int>(rows.first().split(QLatin1Char('|')).size());
    grid.setColCount(cols);
    // The header counts as a row, so a header plus "||" makes a grid of two rows.
    grid.setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('|'));
        // Each row's split cells are written from column 0 onward, one call per row.
        grid.setRowCells(r, 0, cells.constData(), static_cast<int>(cells.size()));
    }
}

// The qint64 values become decimal strings so they can be compared with the QStringList column of
// the data table.
QStringList values(const ChartData& d) {
    QStringList out;
    for (qint64 v : d.values)
        out.append(QString::number(v));
    return out;
}
} // namespace

class TestChartData : public QObject {
    Q_OBJECT
private slots:
    void chart_data();
    void chart();
    void topListsStopAtTwenty();
    void monthsInThePeriodsOrder_data();
    void monthsInThePeriodsOrder();
};

void TestChartData::chart_data() {
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<int>("shape");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("values");

    // The enum is stored as int because that is the type of the "shape" column.
    const int columns = static_cast<int>(ChartShape::Columns);
    const int bars = static_cast<int>(ChartShape::Bars);
    const int none = static_cast<int>(ChartShape::None);
    // Count order in the grid, Sunday (1) first in the chart, missing days as 0.
    QTest::newRow("weekday") << QStringList{"排序|星期|小计", "1|4|46", "2|1|22", "3|7|21"}
                             << columns << QStringList{"日 (1)", "一 (2)", "二 (3)", "三 (4)",
                                                       "四 (5)", "五 (6)", "六 (7)"}
                             << QStringList{"22", "0", "0", "46", "0", "0", "21"};
    // Slot h holds the count for hour h. Key 10 puts 5 at index 10, key 23 puts 1 at index 23, and
    // every other hour stays 0. The trailing "||" row adds no category.
    QStringList hours{"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "5", "0",
                      "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "1"};
    QStringList hourLabels;
    for (int h = 0; h < 24; ++h)
        hourLabels.append(QString::number(h));
    QTest::newRow("hour") << QStringList{"排序|小时|小计", "1|10|5", "2|23|1", "||"} << columns
                          << hourLabels << hours;
    // Months that appear are kept in key order 3, 5, 12, not in the grid's count order 12, 3, 5.
    // Months that do not appear get no category, unlike missing days or hours.
    QTest::newRow("month") << QStringList{"排序|月份|小计", "1|12|9", "2|3|7", "3|5|2"} << columns
                           << QStringList{"3月", "5月", "12月"} << QStringList{"7", "2", "9"};
    QTest::newRow("station in count order")
        << QStringList{"排名|借书站点|小计", "1|总馆|30", "2|分馆|12"} << bars
        << QStringList{"总馆", "分馆"} << QStringList{"30", "12"};
    // The last column is counted per reader. Two readers with 3 give "3册" the value 2, one reader
    // with 1 gives "1册" the value 1, and the missing amount 2 is filled with 0.
    QTest::newRow("distribution") << QStringList{"图书证号|姓名|班级|当前借阅量", "0012|甲|一班|3",
                                                 "0013|乙|一班|3", "0014|丙|二班|1"}
                                  << columns << QStringList{"1册", "2册", "3册"}
                                  << QStringList{"1", "0", "2"};
    QTest::newRow("all readers") << QStringList{"部门号|院系|读者人数", "01|计科|40", "02|数学|55"}
                                 << bars << QStringList{"计科", "数学"} << QStringList{"40", "55"};
    // A header with only a blank row still gets the Columns shape, but with no categories or
    // values.
    QTest::newRow("empty result") << QStringList{"排序|星期|小计", "||"} << columns << QStringList()
                                  << QStringList();
    QTest::newRow("loan list has none")
        << QStringList{"借书日期|还书日期|图书证号|姓名|题名|索取号", "a|b|c|d|e|f"} << none
        << QStringList() << QStringList();
}

void TestChartData::chart() {
    QFETCH(QStringList, grid);
    QFETCH(int, shape);
    QFETCH(QStringList, categories);
    QFETCH(QStringList, values);
    ResultGrid g;
    fill(g, grid);
    // The second argument is the title and the third is appended to it. The expected title shows
    // them joined by two spaces.
    const ChartData d = MakeChartData(g, QStringLiteral("标题"), QStringLiteral("P"));
    QCOMPARE(static_cast<int>(d.shape), shape);
    QCOMPARE(d.categories, categories);
    QCOMPARE(::values(d), values);
    // The title is only checked for grids that have a chart.
    if (shape != static_cast<int>(ChartShape::None))
        QCOMPARE(d.title, QStringLiteral("标题  P"));
}

void TestChartData::topListsStopAtTwenty() {
    QStringList rows{"排名|题名|小计"};
    for (int i = 1; i <= 30; ++i)
        rows.append(QStringLiteral("%1|同名|%2").arg(i).arg(100 - i));
    ResultGrid g;
    fill(g, rows);
    const ChartData d = MakeChartData(g, QStringLiteral("图书借阅排行"));
    QCOMPARE(d.shape, ChartShape::Bars);
    QCOMPARE(d.count(), kChartTopRows);
    QCOMPARE(d.values.first(), 99);
    // The chart's first row is row 1, the first data row below the header.
    QCOMPARE(d.firstRow, 1);
    // Repeated titles stay apart on the axis.
    QCOMPARE(QSet<QString>(d.categories.begin(), d.categories.end()).size(), kChartTopRows);
}

// The fixed grid holds months 1, 12, 2 and 11 with counts 9, 7, 5 and 3. The expected order starts
// at firstMonth and wraps past 12.
void TestChartData::monthsInThePeriodsOrder_data() {
    QTest::addColumn<int>("firstMonth");
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QStringList>("values");
    // A period from November to February runs over the new year: 11月, 12月, 1月, 2月.
    QTest::newRow("from January") << 1 << QStringList{"1月", "2月", "11月", "12月"}
                                  << QStringList{"9", "5", "3", "7"};
    QTest::newRow("from November")
        << 11 << QStringList{"11月", "12月", "1月", "2月"} << QStringList{"3", "7", "9", "5"};
    QTest::newRow("from December")
        << 12 << QStringList{"12月", "1月", "2月", "11月"} << QStringList{"7", "9", "5", "3"};
    // The grid has no month from 6 to 10, so the first month present after June is 11, and the
    // order matches the November case.
    QTest::newRow("from a month without loans")
        << 6 << QStringList{"11月", "12月", "1月", "2月"} << QStringList{"3", "7", "9", "5"};
}

void TestChartData::monthsInThePeriodsOrder() {
    QFETCH(int, firstMonth);
    QFETCH(QStringList, categories);
    QFETCH(QStringList, values);
    ResultGrid g;
    fill(g, {"排序|月份|小计", "1|1|9", "2|12|7", "3|2|5", "4|11|3"});
    // An empty QString is passed as the suffix so that the fourth argument can give the first
    // month of the period.
    const ChartData d = MakeChartData(g, QStringLiteral("标题"), QString(), firstMonth);
    QCOMPARE(d.categories, categories);
    QCOMPARE(::values(d), values);
    QCOMPARE(d.keys.size(), categories.size()); // the workbook's table follows the same order
    // Each category is its key followed by "月", so the first label must come from the first key.
    QCOMPARE(d.categories.first(), QStringLiteral("%1月").arg(d.keys.first()));
}

QTEST_GUILESS_MAIN(TestChartData)
#include "tst_chart_data.moc"
