/*
 * Chooses a chart for a result grid from its header row alone and turns the grid into ChartData.
 * basePlanOf matches the header texts against known report layouts to pick a plan with its key and
 * value columns. planOf then adds a comparison column as a second series. MakeChartData builds
 * keys, labels and values for each plan: summed and gap-filled keys for month, weekday and hour;
 * readers counted per loan figure for the distribution; and consecutive grid rows otherwise. Only
 * rows whose value cell parses as an integer count as data.
 */
#include "report/ChartData.h"

#include "report/ResultGrid.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace {

enum class Plan {
    None,
    Month,
    Weekday,
    Hour,
    CountOrder,
    Distribution,
    TopList,
    Departments,
    YearMonth,
    Collection,
};

// Columns count from 0 and -1 marks none; row 0 of the grid holds the headers.
struct PlanInfo {
    Plan plan = Plan::None;
    int key = -1;    // category or key column
    int value = -1;  // value column
    int second = -1; // the second series' column
};

// The column of a header, -1 when the grid has none.
int headerColumn(const ResultGrid& grid, const QString& text) {
    for (int c = 0; c < grid.colCount(); ++c)
        if (grid.cell(c, 0) == text)
            return c;
    return -1;
}

PlanInfo basePlanOf(const ResultGrid& grid) {
    auto header = [&grid](int c) { return c < grid.colCount() ? grid.cell(c, 0) : QString(); };
    const QString h0 = header(0), h1 = header(1), h2 = header(2), h3 = header(3);
    // The braces give plan, key, value and optionally second. The layout with borrow and return
    // columns gets the returns as its second series from the start.
    if (h0 == QStringLiteral("年月") && h1 == QStringLiteral("借书") &&
        h2 == QStringLiteral("还书"))
        return {Plan::YearMonth, 0, 1, 2};
    if (h1 == QStringLiteral("年月"))
        return {Plan::YearMonth, 1, 2};
    const int copies = headerColumn(grid, QStringLiteral("册数"));
    // copies > 1 requires the 册数 column to lie past the class and name columns; without it the
    // grid gets no collection chart.
    if (h0 == QStringLiteral("中图法分类") && h1 == QStringLiteral("类名") && copies > 1)
        return {Plan::Collection, 0, copies};
    if (h1 == QStringLiteral("月份"))
        return {Plan::Month, 1, 2};
    if (h1 == QStringLiteral("星期"))
        return {Plan::Weekday, 1, 2};
    if (h1 == QStringLiteral("小时"))
        return {Plan::Hour, 1, 2};
    // The distribution has no category column (key -1); its categories are built from the values
    // themselves.
    if (h3 == QStringLiteral("当前借阅量"))
        return {Plan::Distribution, -1, 3};
    if (h0 == QStringLiteral("排名") && h1 == QStringLiteral("姓名") &&
        h2 == QStringLiteral("图书证号"))
        return {Plan::TopList, 1, 4};
    if (h0 == QStringLiteral("排名") && h1 == QStringLiteral("题名"))
        return {Plan::TopList, 1, 2};
    if (h0 == QStringLiteral("部门号") && h1 == QStringLiteral("院系"))
        return {Plan::Departments, 1, 2};
    static const QSet<QString> grouped = {QStringLiteral("借书站点"), QStringLiteral("还书站点"),
                                          QStringLiteral("部门名称"), QStringLiteral("中图法分类"),
                                          QStringLiteral("院系")};
    if (h0 == QStringLiteral("排名") && grouped.contains(h1))
        return {Plan::CountOrder, 1, 2};
    return {};
}

// The plan, with the earlier period of a comparison as its second series.
PlanInfo planOf(const ResultGrid& grid) {
    PlanInfo p = basePlanOf(grid);
    const int compared = headerColumn(grid, QStringLiteral("对比期"));
    // A comparison column counts only when it lies right of the value column, e.g. value at 2 and
    // 对比期 at 3. The distribution never gets one.
    if (p.plan != Plan::None && p.plan != Plan::Distribution && compared > p.value)
        p.second = compared;
    return p;
}

bool toInteger(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

// The data rows: the grid rows after the header whose value cell is a number.
QList<int> dataRows(const ResultGrid& grid, int valueColumn) {
    QList<int> rows;
    qint64 v = 0;
    if (valueColumn < 0 || valueColumn >= grid.colCount())
        return rows;
    // Starts at row 1 to skip the headers; an empty or non-numeric value cell leaves its row out.
    for (int r = 1; r < grid.rowCount(); ++r)
        if (toInteger(grid.cell(valueColumn, r), &v))
            rows.append(r);
    return rows;
}

// Labels drawn on one axis must differ: a repeated one gets its row's place added.
void makeUnique(QStringList& labels) {
    QSet<QString> seen;
    for (int i = 0; i < labels.size(); ++i) {
        // Empty labels are numbered too: "A", "A", "" become "A", "A (2)", " (3)".
        if (labels[i].isEmpty() || seen.contains(labels[i]))
            labels[i] = QStringLiteral("%1 (%2)").arg(labels[i]).arg(i + 1);
        seen.insert(labels[i]);
    }
}

} // namespace

QString PeriodText(const QDate& from, const QDate& to) {
    return from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
           to.toString(QStringLiteral("yyyy-MM-dd"));
}

QString WeekdayLabel(int day) {
    static const QStringList names = {
        QStringLiteral("日"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
        QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六")};
    // With the number the grid shows, so that chart and grid read alike: "五 (6)".
    return day >= 1 && day <= 7 ? QStringLiteral("%1 (%2)").arg(names[day - 1]).arg(day)
                                : QString::number(day);
}

bool GridHasChart(const ResultGrid& grid) {
    return planOf(grid).plan != Plan::None;
}

ChartData MakeChartData(const ResultGrid& grid, const QString& title, const QString& period,
                        int firstMonth) {
    ChartData d;
    const PlanInfo p = planOf(grid);
    if (p.plan == Plan::None)
        return d;
    // Two blanks separate title and period; an empty period leaves the title alone.
    d.title = period.isEmpty() ? title : title + QStringLiteral("  ") + period;
    d.valueColumn = p.value;
    d.categoryColumn = p.key;
    d.valueTitle = grid.cell(p.value, 0);
    if (p.key >= 0)
        d.categoryTitle = grid.cell(p.key, 0);
    if (p.second >= 0) {
        d.secondColumn = p.second;
        d.secondTitle = grid.cell(p.second, 0);
    }
    const QList<int> rows = dataRows(grid, p.value);

    switch (p.plan) {
    case Plan::None:
        break;
    case Plan::Month:
    case Plan::Weekday:
    case Plan::Hour: {
        d.shape = ChartShape::Columns;
        d.source = ChartSource::KeySums;
        std::map<qint64, qint64> sums, secondSums;
        for (int r : rows) {
            qint64 key = 0, value = 0, second = 0;
            // Both key and value must parse; a row whose key cell is not a number adds nothing to
            // the sums.
            if (toInteger(grid.cell(p.key, r), &key) && toInteger(grid.cell(p.value, r), &value))
                sums[key] += value;
            if (p.second >= 0 && toInteger(grid.cell(p.key, r), &key) &&
                toInteger(grid.cell(p.second, r), &second))
                secondSums[key] += second;
        }
        // With no data rows, keys, categories and values stay empty, even for weekdays and hours.
        if (rows.isEmpty())
            break;
        // Weekdays and hours show every key, those without loans as 0; months the ones found.
        QList<qint64> keys;
        if (p.plan == Plan::Weekday)
            for (qint64 k = 1; k <= 7; ++k)
                keys.append(k);
        else if (p.plan == Plan::Hour)
            for (qint64 k = 0; k <= 23; ++k)
                keys.append(k);
        for (const auto& [key, sum] : sums)
            if (!keys.contains(key))
                keys.append(key);
        std::sort(keys.begin(), keys.end());
        if (p.plan == Plan::Month) // the months of the period in its order, over the new year
            std::stable_sort(keys.begin(), keys.end(), [firstMonth](qint64 a, qint64 b) {
                auto place = [firstMonth](qint64 m) {
                    return m >= 1 && m <= 12 ? (m - firstMonth + 12) % 12 : m;
                };
                return place(a) < place(b);
            });
        for (qint64 k : keys) {
            d.keys.append(k);
            d.categories.append(p.plan == Plan::Weekday ? WeekdayLabel(static_cast<int>(k))
                                : p.plan == Plan::Month ? QStringLiteral("%1月").arg(k)
                                                        : QString::number(k));
            const auto it = sums.find(k);
            d.values.append(it == sums.end() ? 0 : it->second);
            const auto s = secondSums.find(k);
            // With a second series, each key also gets a second value, 0 where the earlier period
            // had none, so both series line up key by key.
            if (d.hasSecond())
                d.secondValues.append(s == secondSums.end() ? 0 : s->second);
        }
        break;
    }
    case Plan::Distribution: {
        d.shape = ChartShape::Columns;
        d.source = ChartSource::KeyCounts;
        d.categoryTitle = QStringLiteral("借阅册数");
        d.valueTitle = QStringLiteral("读者人数");
        std::map<qint64, qint64> readers;
        qint64 max = 0;
        for (int r : rows) {
            qint64 books = 0;
            // Rows come from dataRows, so the parse succeeds. Readers are counted per loan figure:
            // values 1, 3, 3 give 1 reader at 1册, 0 at 2册 and 2 at 3册.
            toInteger(grid.cell(p.value, r), &books);
            ++readers[books];
            max = std::max(max, books);
        }
        // Keys run from 1 to the largest figure; readers with 0 or negative loans are counted but
        // never drawn.
        for (qint64 n = 1; n <= max; ++n) {
            d.keys.append(n);
            d.categories.append(QStringLiteral("%1册").arg(n));
            const auto it = readers.find(n);
            d.values.append(it == readers.end() ? 0 : it->second);
        }
        break;
    }
    case Plan::CountOrder:
    case Plan::TopList:
    case Plan::Departments:
    case Plan::YearMonth:
    case Plan::Collection: {
        // Names read best beside horizontal bars, the first row at the top; months follow each
        // other as a line, class letters as columns.
        d.shape = p.plan == Plan::YearMonth    ? ChartShape::Line
                  : p.plan == Plan::Collection ? ChartShape::Columns
                                               : ChartShape::Bars;
        d.source = ChartSource::GridRows;
        int n = static_cast<int>(rows.size());
        // Top lists stop at kChartTopRows rows; the other plans draw every data row.
        if (p.plan == Plan::TopList)
            n = std::min(n, kChartTopRows);
        // Grid rows are consecutive from row 1; the chart draws the first n of them.
        d.firstRow = rows.isEmpty() ? 1 : rows.first();
        for (int i = 0; i < n; ++i) {
            const int r = rows[i];
            // The run stops at the first row that dataRows skipped. Data rows 1, 2, 4 draw only
            // rows 1 and 2, so each chart entry maps to grid row firstRow plus its index.
            if (r != d.firstRow + i)
                break;
            qint64 value = 0, second = 0;
            toInteger(grid.cell(p.value, r), &value);
            d.categories.append(grid.cell(p.key, r));
            d.values.append(value);
            if (d.hasSecond()) {
                toInteger(grid.cell(p.second, r), &second);
                d.secondValues.append(second);
            }
        }
        makeUnique(d.categories);
        break;
    }
    }
    return d;
}
