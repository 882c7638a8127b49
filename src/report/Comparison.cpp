/*
 * Works out the earlier period of a comparison, renames the earlier result's month keys to the
 * current period's names, and joins the two grouped results by key. The joined result gains three
 * fields: the earlier count, the change and the change in per cent. ComparedRange and
 * MonthsBetween give the dates and the shift that callers pass to JoinCompared. ChangeText and
 * ChangePercentText format the added cells, and PercentValue reads a per cent text back.
 */
#include "report/Comparison.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

// For an unknown word, *with is left untouched.
bool ParseCompareWith(const QString& word, CompareWith* with) {
    if (word == QLatin1String("year"))
        *with = CompareWith::YearBefore;
    else if (word == QLatin1String("previous"))
        *with = CompareWith::PreviousPeriod;
    else
        return false;
    return true;
}

QString CompareWithWords(CompareWith with) {
    switch (with) {
    case CompareWith::YearBefore:
        return QStringLiteral("上年同期");
    case CompareWith::PreviousPeriod:
        return QStringLiteral("上一期");
    case CompareWith::None:
        break;
    }
    return QString();
}

namespace {
bool isMonthEnd(const QDate& d) {
    return d.day() == d.daysInMonth();
}

QDate monthEnd(const QDate& d) {
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// Counting months from year zero makes a difference of two dates a count of calendar months:
// 2025-03 minus 2024-11 gives 4.
int monthNumber(const QDate& d) {
    return d.year() * 12 + d.month() - 1;
}
} // namespace

// An invalid date yields a DateRange whose dates are both invalid. A year back, a month-end period
// keeps its month end: for to = 2025-02-28, end becomes 2024-02-28 and monthEnd moves it to
// 2024-02-29.
DateRange ComparedRange(const QDate& from, const QDate& to, CompareWith with) {
    if (!from.isValid() || !to.isValid())
        return {};
    switch (with) {
    case CompareWith::YearBefore: {
        const QDate end = to.addYears(-1);
        return {from.addYears(-1), isMonthEnd(to) ? monthEnd(end) : end};
    }
    case CompareWith::PreviousPeriod: {
        // For whole months, 2025-01-01 … 2025-03-31 gives months = 3, so 2024-10-01 … 2024-12-31.
        // Otherwise days are counted: 2025-01-10 … 2025-01-19 is 10 days, so 2024-12-31 …
        // 2025-01-09. A reversed period counts as one day.
        if (from.day() == 1 && isMonthEnd(to) && to >= from) {
            const int months = monthNumber(to) - monthNumber(from) + 1;
            return {from.addMonths(-months), from.addDays(-1)};
        }
        const qint64 days = std::max<qint64>(1, from.daysTo(to) + 1);
        return {from.addDays(-days), from.addDays(-1)};
    }
    case CompareWith::None:
        break;
    }
    return {};
}

// Returns 0 when either date is invalid, and a negative count when earlierFrom is later.
int MonthsBetween(const QDate& earlierFrom, const QDate& from) {
    if (!earlierFrom.isValid() || !from.isValid())
        return 0;
    return monthNumber(from) - monthNumber(earlierFrom);
}

QStringList ComparedHeaders() {
    return {QStringLiteral("对比期"), QStringLiteral("增减"), QStringLiteral("增减%")};
}

namespace {

// An earlier period's key as the current period names it.
QString movedKey(const QString& key, CompareKey kind, int shift) {
    switch (kind) {
    // The double modulo keeps the result in 1 … 12 for any shift. Key 11 with shift 2 gives (10 +
    // 2) % 12 = 0, so 1; key 3 with shift -4 gives -2, then 10, so 11. Keys that are not a month
    // number are left as they are.
    case CompareKey::MonthOfYear: {
        bool ok = false;
        const int m = key.trimmed().toInt(&ok);
        if (!ok || m < 1 || m > 12)
            return key;
        return QString::number(((m - 1 + shift) % 12 + 12) % 12 + 1);
    }
    case CompareKey::YearMonth: {
        const QDate d =
            QDate::fromString(key.trimmed() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            return key;
        // "2024-11" with shift 2 becomes "2025-01"; a key that does not parse as yyyy-MM stays
        // unchanged.
        return d.addMonths(shift).toString(QStringLiteral("yyyy-MM"));
    }
    case CompareKey::Plain:
        break;
    }
    return key;
}

// *value is set even when parsing fails, and is then 0.
bool integerOf(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

QueryResult JoinCompared(const QueryResult& now, const QueryResult& before, const CompareSpec& spec,
                         int monthShift) {
    QStringList fields = now.fieldNames();
    const int width = static_cast<int>(fields.size());
    fields << QStringLiteral("Compared") << QStringLiteral("Change")
           << QStringLiteral("ChangePercent");

    // The earlier counts by the current period's name of their key; the first row of a key wins
    // (a key is one row of a grouped result).
    QHash<QString, int> earlierRow;
    QStringList earlierKeys;
    // earlierKeys keeps first-seen order, which is the order in which earlier-only keys are
    // appended.
    for (int r = 0; r < before.recordCount(); ++r) {
        const QString key = movedKey(before.cell(r, spec.keyField), spec.key, monthShift);
        if (!earlierRow.contains(key)) {
            earlierRow.insert(key, r);
            earlierKeys.append(key);
        }
    }

    struct Row {
        QStringList cells; // the fields of the current result
        QString key;
        bool known = true; // the earlier count is known (0 when the key is absent)
        int earlier = -1;  // the earlier row, -1: none
    };
    std::vector<Row> rows;
    QSet<QString> seen;
    for (int r = 0; r < now.recordCount(); ++r) {
        Row row;
        for (int f = 0; f < width; ++f)
            row.cells.append(now.cell(r, f));
        row.key = row.cells.value(spec.keyField);
        row.earlier = earlierRow.value(row.key, -1);
        // In a partial list, a key missing from the earlier list is unknown and gets empty cells;
        // in a full list its earlier count is 0.
        row.known = row.earlier >= 0 || !spec.partialList;
        seen.insert(row.key);
        rows.push_back(row);
    }
    if (!spec.partialList) {
        for (const QString& key : earlierKeys) {
            if (seen.contains(key))
                continue;
            // An earlier-only row takes its other fields from the earlier row (empty past that
            // result's field count), with the key renamed and a current count of "0".
            Row row;
            row.earlier = earlierRow.value(key);
            for (int f = 0; f < width; ++f)
                row.cells.append(f < before.fieldCount() ? before.cell(row.earlier, f) : QString());
            row.cells[spec.keyField] = key;
            row.cells[spec.valueField] = QStringLiteral("0");
            row.key = key;
            rows.push_back(row);
        }
    }
    // "yyyy-MM" text sorts in calendar order, and the stable sort keeps the order of equal keys;
    // other kinds of key keep the row order built above.
    if (spec.key == CompareKey::YearMonth)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.key < b.key; });

    std::vector<QString> cells;
    cells.reserve(rows.size() * static_cast<size_t>(fields.size()));
    for (const Row& row : rows) {
        for (const QString& c : row.cells)
            cells.push_back(c);
        if (!row.known) {
            cells.insert(cells.end(), 3, QString());
            continue;
        }
        // A value that is not an integer counts as 0 on either side.
        qint64 current = 0, earlier = 0;
        integerOf(row.cells.value(spec.valueField), &current);
        if (row.earlier >= 0)
            integerOf(before.cell(row.earlier, spec.valueField), &earlier);
        cells.push_back(QString::number(earlier));
        cells.push_back(ChangeText(current, earlier));
        cells.push_back(ChangePercentText(current, earlier));
    }
    return QueryResult(fields, cells);
}

qint64 FieldSum(const QueryResult& result, int field) {
    qint64 sum = 0;
    // A field outside the result gives 0.
    if (field < 0 || field >= result.fieldCount())
        return 0;
    for (int r = 0; r < result.recordCount(); ++r) {
        qint64 v = 0;
        if (integerOf(result.cell(r, field), &v))
            sum += v;
    }
    return sum;
}

QString ChangeText(qint64 now, qint64 before) {
    return QString::number(now - before);
}

// now 90 against before 80 gives "12.5%". A tiny fall rounds to "-0.0" (9999 against 10000 is
// -0.01), which is shown as "0.0".
QString ChangePercentText(qint64 now, qint64 before) {
    if (before == 0)
        return QString();
    const double percent = 100.0 * static_cast<double>(now - before) / static_cast<double>(before);
    QString text = QString::number(percent, 'f', 1);
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return text + QLatin1Char('%');
}

// Only a trimmed text ending in % is read; the number before it is divided by 100.
bool PercentValue(const QString& text, double* value) {
    const QString t = text.trimmed();
    if (!t.endsWith(QLatin1Char('%')))
        return false;
    bool ok = false;
    const double v = t.chopped(1).toDouble(&ok);
    if (!ok)
        return false;
    *value = v / 100.0;
    return true;
}
