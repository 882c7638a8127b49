// Statistics over time and the collection on databases: the collection and loans per copy
// against SQL written another way, a report beside an earlier period against the two single
// runs it joins, every calendar month of a period. Hand-made databases show one edge case each;
// the small demo database what must hold on real data.

#include "ReportTestUtil.h"
#include "common/DemoFixture.h"
#include "common/DirectSqlite.h"
#include "core/StringHelper.h"
#include "report/Comparison.h"
#include "report/ReportRun.h"
#include "reports/Collection.h"
#include "reports/LoanBookClass.h"
#include "reports/LoanDate.h"
#include "reports/LoanTrend.h"
#include "reports/ReportCatalogue.h"

#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(CompareWith)

namespace {

using Options = QHash<QString, QString>;

// Looks the report up by its catalogue name and runs it the way the command line would. The given
// name=value pairs are read against the entry's own option definitions, and `with` asks for the
// comparison columns. An unknown name returns null, so callers QVERIFY the pointer before using
// it. prepare() runs before the report, as in runJob.
std::unique_ptr<ReportRun> runEntry(const QString& name, const Options& given,
                                    CompareWith with = CompareWith::None) {
    const ReportEntry* entry = FindReport(name);
    if (!entry)
        return nullptr;
    auto run = std::make_unique<ReportRun>(entry->shape());
    run->prepare();
    RunReportEntry(*run, *entry, ReportOptions(&entry->options, given), with);
    return run;
}

// Runs a ready-made job on a fresh ReportRun of the given shape. It skips the catalogue's option
// parsing, so a test can build the job's dates and flags directly.
std::unique_ptr<ReportRun> runJob(const ReportShape& shape, const ReportJob& job) {
    auto run = std::make_unique<ReportRun>(shape);
    run->prepare();
    run->run(job);
    return run;
}

QString dateText(const QDate& d) {
    return d.toString(Qt::ISODate);
}

// Column c of every data row.
QStringList column(const ResultGrid& grid, int c) {
    QStringList out;
    // Row 0 holds the headers, so the data starts at row 1. cell() takes the column first and then
    // the row.
    for (int r = 1; r < grid.rowCount(); ++r)
        out.append(grid.cell(c, r));
    return out;
}

// A text that is not a number adds 0 through toLongLong, so a blank cell does not break the sum.
qint64 sumOf(const QStringList& values) {
    qint64 s = 0;
    for (const QString& v : values)
        s += v.toLongLong();
    return s;
}

// The loans of a period per calendar month "yyyy-MM", as SQLite counts them.
QMap<QString, QString> loansPerMonth(const QString& db, const QString& column, const QDate& from,
                                     const QDate& to) {
    QMap<QString, QString> out;
    // QString::arg replaces only %1, %2 and %3, so strftime's %Y and %m reach SQLite untouched,
    // and %1 becomes the column in all three places. The bounds cover whole days, from 00:00:00 of
    // from to 23:59:59 of to. They are compared as text, which matches the 'yyyy-MM-dd hh:mm:ss'
    // form that these tests insert.
    for (const QStringList& r : DirectRows(
             db, QStringLiteral("select strftime('%Y-%m', %1), count(*) from C_Loan where %1 >= "
                                "'%2 00:00:00' and %1 <= '%3 23:59:59' group by 1")
                     .arg(column, dateText(from), dateText(to))))
        out.insert(r[0], r[1]);
    return out;
}

// An earlier period's key as the later period names it (the months moved on by shift).
QString laterKey(const QString& key, CompareKey kind, int shift) {
    // For a month of the year the key wraps round twelve: key "11" with shift 3 gives (11 - 1 + 3)
    // % 12 + 1 = 2. For a calendar month the date moves on, so "2025-03" with shift 12 becomes
    // "2026-03". Any other kind of key is named the same in both periods and comes back unchanged.
    if (kind == CompareKey::MonthOfYear)
        return QString::number((key.toInt() - 1 + shift) % 12 + 1);
    if (kind == CompareKey::YearMonth)
        return QDate::fromString(key + QStringLiteral("-01"), Qt::ISODate)
            .addMonths(shift)
            .toString(QStringLiteral("yyyy-MM"));
    return key;
}

// Builds one insert into C_Loan. An empty back leaves DateRetu as SQL null, a loan still out;
// otherwise the time is quoted. Because %5 appears twice, ws fills both LoanWs and RetuWs, while
// LibId and Org are fixed.
QString loanRow(int id, int ctrl, const QString& lent, const QString& back, int ws) {
    return QStringLiteral("insert into C_Loan (Id, CtrlNo, LibId, DateLoan, DateRetu, Org, LoanWs, "
                          "RetuWs) values (%1, %2, 'ZG', '%3', %4, '001', %5, %5);")
        .arg(id)
        .arg(ctrl)
        .arg(lent, back.isEmpty() ? QStringLiteral("null") : "'" + back + "'")
        .arg(ws);
}

} // namespace

class TestPeriodStats : public QObject {
    Q_OBJECT
private slots:
    void collectionAgainstSql_data();
    void collectionAgainstSql();
    void collectionEdgeCases();
    void loansPerCopy();
    void comparedEqualsTheTwoRuns_data();
    void comparedEqualsTheTwoRuns();
    void keyInOnePeriodOnlyAndZeroBase();
    void everyMonthOfThePeriod_data();
    void everyMonthOfThePeriod();
    void monthsWithoutLoansAreZero();
};

// An empty library means that no library option is passed at all, so the report counts every
// library.
void TestPeriodStats::collectionAgainstSql_data() {
    QTest::addColumn<QString>("library");
    QTest::newRow("every library") << QString();
    QTest::newRow("the main library") << QStringLiteral("ZG");
    QTest::newRow("the branch") << QStringLiteral("FG");
}

void TestPeriodStats::collectionAgainstSql() {
    // Titles are the records with a call number of the class (in the library) and a copy;
    // copies the accession numbers of such records; the records without any call number have
    // a row of their own when every library is counted.
    QFETCH(QString, library);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    Options given;
    if (!library.isEmpty())
        given.insert(QStringLiteral("library"), library);
    const auto run = runEntry(QStringLiteral("collection"), given);
    QVERIFY(run);
    const ResultGrid& g = run->grid();
    // An empty lib adds nothing to the SQL. In classOf, %1 is the table alias, %2 the class letter
    // and %3 this library filter.
    const QString lib = library.isEmpty() ? QString() : " and c.CallNoLibId = '" + library + "'";
    const QString classOf = QStringLiteral(
        " exists (select 1 from B_CallNo c where c.CtrlNo = %1.CtrlNo and substr(c.CallNo, 1, 1) "
        "= '%2'%3) ");

    // Every first letter of a call number held in the library must appear as a key, even one
    // outside the main classes, such as a lower-case letter.
    QStringList letters;
    for (const QStringList& r :
         DirectRows(demo.dbPath, "select distinct substr(c.CallNo, 1, 1) from B_CallNo c where 1 "
                                 "= 1" +
                                     lib))
        letters.append(r[0]);
    // The main classes lead the rows in this fixed order, whether or not anything is held in them.
    const QStringList keys = column(g, 0);
    const QString mainClasses = QStringLiteral("ABCDEFGHIJKNOPQRSTUVXZ");
    for (int i = 0; i < mainClasses.size(); ++i)
        QCOMPARE(keys.value(i), QString(mainClasses[i]));
    for (const QString& l : letters)
        QVERIFY2(keys.contains(l), qPrintable(l));
    QCOMPARE(keys.contains(UncataloguedKey()), library.isEmpty());
    // The key count is checked against the union of held letters and main classes. One
    // uncatalogued row is added only when every library is counted, so this also rules out
    // duplicate or stray keys.
    QSet<QString> classes(letters.begin(), letters.end());
    for (const QChar c : mainClasses)
        classes.insert(QString(c));
    QCOMPARE(keys.size(), static_cast<int>(classes.size() + (library.isEmpty() ? 1 : 0)));

    for (int r = 1; r < g.rowCount(); ++r) {
        const QString key = g.cell(0, r);
        QString titles, copies;
        // Records with no call number anywhere form this row: titles need at least one barcode,
        // and copies counts every barcode of such records. On the demo data some exist, and they
        // hold more copies than titles.
        if (key == UncataloguedKey()) {
            const QString none = QStringLiteral(
                " not exists (select 1 from B_CallNo c where c.CtrlNo = %1.CtrlNo) ");
            titles =
                DirectValue(demo.dbPath, "select count(*) from B_Brief r where" + none.arg("r") +
                                             "and exists (select 1 from B_Barcode b where "
                                             "b.CtrlNo = r.CtrlNo)");
            copies =
                DirectValue(demo.dbPath, "select count(*) from B_Barcode b where" + none.arg("b"));
            QVERIFY(copies.toInt() > titles.toInt() && titles.toInt() > 0);
        } else {
            // A record counts once in each class that its call numbers reach within the library,
            // and counts as a title only when it has a barcode.
            titles = DirectValue(
                demo.dbPath, "select count(*) from B_Brief r where" + classOf.arg("r", key, lib) +
                                 "and exists (select 1 from B_Barcode b where b.CtrlNo = "
                                 "r.CtrlNo)");
            copies = DirectValue(demo.dbPath, "select count(*) from B_Barcode b where" +
                                                  classOf.arg("b", key, lib));
            // a main class by its name; a call number in lower case under the name of its class
            QVERIFY2(!MainClassName(key.toUpper()).isEmpty()
                         ? g.cell(1, r).startsWith(MainClassName(key.toUpper()))
                         : !g.cell(1, r).isEmpty(),
                     qPrintable(key + " " + g.cell(1, r)));
        }
        // Titles and copies are joined into one string, so a failure shows both at once.
        QCOMPARE(g.cell(2, r) + "|" + g.cell(3, r), titles + "|" + copies);
    }
    // V: a main class of which nothing is held
    QCOMPARE(g.cell(2, 1 + mainClasses.indexOf('V')) + g.cell(3, 1 + mainClasses.indexOf('V')),
             QStringLiteral("00"));
    // Total 0 is the sum of the titles column and total 1 the sum of the copies column.
    QCOMPARE(run->totalText(0), QString::number(sumOf(column(g, 2))));
    QCOMPARE(run->totalText(1), QString::number(sumOf(column(g, 3))));
}

void TestPeriodStats::collectionEdgeCases() {
    // One record with two call numbers of one class, one whose call numbers fall in two
    // classes (in two libraries), a call number in lower case, a record with copies and no
    // call number, and one with a call number and no copy.
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(
        "insert into B_Brief (CtrlNo, F200) values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), "
        "(5, 'e');"
        "insert into B_CallNo values (1, 'I247.5', 'ZG'), (1, 'I210', 'ZG'), (2, 'K20', 'ZG'), "
        "(2, 'D616', 'FG'), (3, 'i56', 'ZG'), (5, 'TP3', 'ZG');"
        "insert into B_Barcode values (1, 'C01'), (1, 'C02'), (2, 'C03'), (3, 'C04'), "
        "(4, 'C05'), (4, 'C06'), (4, 'C07');"));
    // Only rows with titles are kept, so main classes in which nothing is held drop out of the
    // comparison.
    auto rowsOf = [](const ResultGrid& g) {
        QStringList out;
        for (int r = 1; r < g.rowCount(); ++r)
            if (g.cell(2, r) != QLatin1String("0"))
                out.append(g.cell(0, r) + "|" + g.cell(1, r) + "|" + g.cell(2, r) + "|" +
                           g.cell(3, r));
        return out;
    };
    const auto all = runJob(CollectionShape(), CollectionJob(QString()));
    QCOMPARE(rowsOf(all->grid()), (QStringList{"D|政治、法律|1|1", "I|文学|1|2", "K|历史、地理|1|1",
                                               "i|文学（小写索取号）|1|1", "无索取号||1|3"}));
    QCOMPARE(all->totalText(0), QStringLiteral("5"));
    QCOMPARE(all->totalText(1), QStringLiteral("8"));
    // With ZG alone, D616 belongs to FG, so D drops out. The no-call-number row is absent too,
    // since it appears only when every library is counted.
    const auto main = runJob(CollectionShape(), CollectionJob(QStringLiteral("ZG")));
    QCOMPARE(rowsOf(main->grid()),
             (QStringList{"I|文学|1|2", "K|历史、地理|1|1", "i|文学（小写索取号）|1|1"}));
    // a library's name is a value in the statement, quoted as one
    QVERIFY(JoinStatementLines(CollectionClassStatement(QStringLiteral("Z'G")))
                .contains(QStringLiteral("c.CallNoLibId = 'Z''G'")));
}

void TestPeriodStats::loansPerCopy() {
    // 册均借阅 beside the loans per class: the class's loans over its copies (every library),
    // two decimals; the collection with the period's loans shows the same loans, and a class
    // without copies has no figure.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const QDate from(2026, 3, 1), to(2026, 5, 31);
    // The true flag adds the per-copy figure in column 3 beside the class key in column 1 and its
    // loans in column 2.
    const auto classes = runJob(LoanBookClassShape(), LoanBookClassJob(from, to, true));
    const ResultGrid& g = classes->grid();
    QCOMPARE(g.cell(3, 0), QStringLiteral("册均借阅"));
    QVERIFY(g.rowCount() > 10);
    QHash<QString, QString> loans;
    for (int r = 1; r < g.rowCount(); ++r) {
        const QString key = g.cell(1, r);
        loans.insert(key, g.cell(2, r));
        // Copies are counted over the call numbers of every library, with no library filter,
        // matching the figure the report gives.
        const qint64 copies =
            DirectValue(demo.dbPath, QStringLiteral("select count(*) from B_Barcode b where "
                                                    "b.CtrlNo in (select CtrlNo from B_CallNo "
                                                    "where substr(CallNo, 1, 1) = '%1')")
                                         .arg(key))
                .toLongLong();
        QVERIFY(copies > 0);
        const double perCopy = g.cell(3, r).toDouble();
        // The figure has two decimals, so the 0.005 tolerance allows rounding only. For example, 7
        // loans over 3 copies is 2.333…, shown as 2.33.
        QVERIFY2(qAbs(perCopy - g.cell(2, r).toDouble() / copies) <= 0.005,
                 qPrintable(key + " " + g.cell(3, r)));
        // Exactly two characters must follow the point, so "2.5" or "3" would fail.
        QCOMPARE(g.cell(3, r).section('.', 1).size(), 2);
    }
    // the same rows without the column
    const auto plain = runJob(LoanBookClassShape(), LoanBookClassJob(from, to));
    // Leaving out the flag must not change the loan counts.
    QCOMPARE(column(plain->grid(), 2), column(g, 2));

    // Passing dates adds the period's loans in column 4 and the per-copy figure in column 5, after
    // titles and copies. Only the first six headers are checked.
    const auto collection = runJob(CollectionShape(), CollectionJob(QString(), from, to));
    const ResultGrid& c = collection->grid();
    QCOMPARE(c.rowTexts(0).mid(0, 6),
             (QStringList{"中图法分类", "类名", "种数", "册数", "借阅", "册均借阅"}));
    for (int r = 1; r < c.rowCount(); ++r) {
        const QString key = c.cell(0, r);
        // The row of records without a call number has neither loans nor a per-copy figure.
        if (key == UncataloguedKey()) {
            QCOMPARE(c.cell(4, r) + c.cell(5, r), QString());
            continue;
        }
        // A class with no loans in the period is missing from the loan-class rows, and the
        // collection shows 0 for it.
        QCOMPARE(c.cell(4, r), loans.value(key, QStringLiteral("0")));
        // indexOf returns -1 for a missing key, so row becomes 0, which the check below takes as
        // "not found".
        const int row = 1 + column(g, 1).indexOf(key);
        if (c.cell(3, r) == QLatin1String("0"))
            QCOMPARE(c.cell(5, r), QString()); // nothing held
        else
            QCOMPARE(c.cell(5, r), row > 0 ? g.cell(3, row) : QStringLiteral("0.00"));
    }
}

void TestPeriodStats::comparedEqualsTheTwoRuns_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<Options>("options");
    QTest::addColumn<CompareWith>("with");
    // Nine reports, each run against a year earlier and against the period before, give 18 rows.
    // All use March to May 2026, so the earlier ranges are fixed.
    const struct {
        const char* name;
        const char* report;
        Options options;
    } reports[] = {
        {"loans by month", "loan-date", {{"event", "loan"}, {"group", "month"}}},
        {"returns by weekday", "loan-date", {{"event", "return"}, {"group", "weekday"}}},
        {"loans by hour", "loan-date", {{"event", "loan"}, {"group", "hour"}}},
        {"loans by calendar month", "loan-date", {{"event", "loan"}, {"group", "year-month"}}},
        {"loan stations", "loan-station", {{"event", "loan"}}},
        {"returns per department", "loan-department", {{"event", "return"}}},
        {"book classes", "loan-book-class", {}},
        {"top readers", "top-readers", {}},
        {"top titles", "top-books", {}},
    };
    for (const auto& r : reports) {
        for (CompareWith with : {CompareWith::YearBefore, CompareWith::PreviousPeriod}) {
            Options o = r.options;
            o.insert(QStringLiteral("from"), QStringLiteral("2026-03-01"));
            o.insert(QStringLiteral("to"), QStringLiteral("2026-05-31"));
            QTest::addRow("%s, %s", r.name,
                          with == CompareWith::YearBefore ? "a year earlier" : "the period before")
                << QString::fromLatin1(r.report) << o << with;
        }
    }
}

void TestPeriodStats::comparedEqualsTheTwoRuns() {
    // Each key's count is the single run's over the period, 对比期 the single run's over the
    // earlier period (months named as the later period names them), 增减 and 增减% follow;
    // the earlier period's keys alone join with 0 (not for a top 100, where a key missing is
    // not known); the totals are the two runs' sums.
    QFETCH(QString, report);
    QFETCH(Options, options);
    QFETCH(CompareWith, with);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const ReportEntry* entry = FindReport(report);
    QVERIFY(entry);
    const ReportOptions given(&entry->options, options);
    // The job's compare spec says which query fields hold the key and the count, and what kind of
    // key it is. Only reports with a comparable spec take part.
    const CompareSpec spec = entry->job(given).compare;
    QVERIFY(spec.comparable());
    const QDate from(2026, 3, 1), to(2026, 5, 31);
    const DateRange earlier = ComparedRange(from, to, with);
    // A year before ends on 2025-05-31, and the period before ends the day before from,
    // 2026-02-28.
    QCOMPARE(earlier.to, with == CompareWith::YearBefore ? QDate(2025, 5, 31) : QDate(2026, 2, 28));
    Options before = options;
    before.insert(QStringLiteral("from"), dateText(earlier.from));
    before.insert(QStringLiteral("to"), dateText(earlier.to));

    // Three runs are made: the compared one, the same options alone, and the same options moved to
    // the earlier range.
    const auto compared = runEntry(report, options, with);
    const auto now = runEntry(report, options);
    const auto then = runEntry(report, before);
    // keyField and valueField count query fields. firstColumn shifts them past any leading grid
    // columns, such as the rank.
    const int first = entry->shape().firstColumn;
    const int keyCol = first + spec.keyField, valueCol = first + spec.valueField;
    const ResultGrid& g = compared->grid();
    // The three compared columns start right after the plain run's last column.
    const int width = now->grid().colCount();
    QCOMPARE(g.rowTexts(0).mid(width, 3), ComparedHeaders());

    QHash<QString, qint64> counts, earlierCounts;
    for (int r = 1; r < now->grid().rowCount(); ++r)
        counts.insert(now->grid().cell(keyCol, r), now->grid().cell(valueCol, r).toLongLong());
    // The earlier run's keys are renamed with laterKey so they match the later period's. With a
    // shift of 12, for example, "2025-04" becomes "2026-04".
    const int shift = MonthsBetween(earlier.from, from);
    for (int r = 1; r < then->grid().rowCount(); ++r)
        earlierCounts.insert(laterKey(then->grid().cell(keyCol, r), spec.key, shift),
                             then->grid().cell(valueCol, r).toLongLong());
    // Both runs must have rows, or the comparison would check nothing.
    QVERIFY(!counts.isEmpty() && !earlierCounts.isEmpty());

    QSet<QString> keys;
    for (int r = 1; r < g.rowCount(); ++r) {
        const QString key = g.cell(keyCol, r);
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.insert(key);
        const qint64 count = g.cell(valueCol, r).toLongLong();
        // A key found only in the earlier period must show a count of 0.
        QCOMPARE(count, counts.value(key, 0));
        if (spec.partialList && !earlierCounts.contains(key)) {
            QCOMPARE(g.cell(width, r) + g.cell(width + 1, r) + g.cell(width + 2, r), QString());
            continue;
        }
        // A missing earlier key in a full list gives a base of 0, so 对比期 is "0" and 增减 equals the
        // count.
        const qint64 base = earlierCounts.value(key, 0);
        QCOMPARE(g.cell(width, r), QString::number(base));
        QCOMPARE(g.cell(width + 1, r), QString::number(count - base));
        // A base of 0 leaves 增减% empty rather than dividing by zero.
        if (base == 0) {
            QCOMPARE(g.cell(width + 2, r), QString());
        } else {
            double percent = 0;
            QVERIFY(PercentValue(g.cell(width + 2, r), &percent));
            // The parsed value is compared after multiplying by 100, so it is a fraction. The text
            // carries one decimal, as in 50.0%, so the tolerance sits just above 0.05 points.
            QVERIFY2(qAbs(percent * 100 - 100.0 * (count - base) / base) <= 0.0501,
                     qPrintable(key + ": " + g.rowTexts(r).join('|')));
        }
    }
    // Every current key must appear in the compared grid. Earlier-only keys must appear too,
    // unless the list is partial.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QVERIFY2(keys.contains(it.key()), qPrintable(it.key()));
    if (!spec.partialList)
        for (auto it = earlierCounts.cbegin(); it != earlierCounts.cend(); ++it)
            QVERIFY2(keys.contains(it.key()), qPrintable(it.key()));
    // calendar months in calendar order
    if (spec.key == CompareKey::YearMonth) {
        // "yyyy-MM" text sorts in calendar order, so a plain string sort is the expected order.
        QStringList months = column(g, keyCol);
        QStringList sorted = months;
        sorted.sort();
        QCOMPARE(months, sorted);
    }

    // The shown totals are the sums of the two plain runs. The first total text stays the same as
    // the plain run's.
    const ComparedTotals& totals = compared->shownCompared();
    QCOMPARE(totals.with, with);
    QCOMPARE(totals.now, sumOf(column(now->grid(), valueCol)));
    QCOMPARE(totals.before, sumOf(column(then->grid(), valueCol)));
    QCOMPARE(compared->totalText(0), now->totalText(0));
    // The title ends with 对比 and the words for the chosen comparison.
    QVERIFY(compared->shownTitle(QStringLiteral("x"))
                .endsWith(QStringLiteral("对比") + CompareWithWords(with)));
}

void TestPeriodStats::keyInOnePeriodOnlyAndZeroBase() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QString sql = "insert into P_Station values (1, '总馆'), (2, '分馆'), (3, '三馆');";
    int id = 0;
    // lend adds `times` loans of copy 1 on one day at station ws. id is captured by reference, so
    // every inserted row gets its own Id.
    auto lend = [&](const QString& day, int ws, int times) {
        for (int i = 0; i < times; ++i)
            sql += loanRow(++id, 1, day + " 10:00:00", QString(), ws);
    };
    lend("2025-05-10", 1, 2); // a year earlier
    lend("2025-05-11", 3, 1); // only a year earlier
    lend("2026-05-10", 1, 3);
    lend("2026-05-12", 2, 4); // only now: no base
    QVERIFY(db.exec(sql));
    // The run compares May 2026 against May 2025.
    const auto run = runEntry(QStringLiteral("loan-station"),
                              {{"event", "loan"}, {"from", "2026-05-01"}, {"to", "2026-05-31"}},
                              CompareWith::YearBefore);
    // 分馆 has 4 loans now and none before, giving 0, +4 and no percent. 总馆 has 3 against 2, giving
    // +1 and 50.0%. 三馆 exists only a year earlier, giving 0, -1 and -100.0%. Rows are ranked by
    // count, highest first.
    QCOMPARE(GridRows(run->grid(), 0),
             (QStringList{"排名|借书站点|小计|对比期|增减|增减%", "1|分馆|4|0|4|",
                          "2|总馆|3|2|1|50.0%", "3|三馆|0|1|-1|-100.0%"}));
    const ComparedTotals& t = run->shownCompared();
    // The totals are 7 and 3, and (7 - 3) / 3 gives 133.3% with one decimal. A base of 0 gives
    // empty text.
    QCOMPARE(t.now, 7);
    QCOMPARE(t.before, 3);
    QCOMPARE(t.earlier.from, QDate(2025, 5, 1));
    QCOMPARE(ChangePercentText(t.now, t.before), QStringLiteral("133.3%"));
    QCOMPARE(ChangePercentText(3, 0), QString());
}

void TestPeriodStats::everyMonthOfThePeriod_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // This period crosses the year end and starts and ends mid-month; the next spans more than two
    // calendar years.
    QTest::newRow("over the new year") << QDate(2025, 11, 20) << QDate(2026, 2, 10);
    QTest::newRow("longer than a year") << QDate(2024, 6, 1) << QDate(2026, 6, 15);
}

void TestPeriodStats::everyMonthOfThePeriod() {
    // 按年月 on the demo: one row per calendar month of the period, in order, each the loans of
    // its days within the period; the trend gives the returns beside them.
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    const auto run =
        runJob(LoanDateShape(), LoanDateJob(LoanEvent::Loan, DateGroup::YearMonth, from, to));
    const QMap<QString, QString> loans = loansPerMonth(demo.dbPath, "DateLoan", from, to);
    QStringList months;
    // The loop starts on the first of from's month, so a period starting 20 November still has a
    // 2025-11 row. It stops after the month holding to: 2025-11 to 2026-02 gives four rows, and
    // 2024-06 to 2026-06 gives 25.
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
        months.append(m.toString(QStringLiteral("yyyy-MM")));
    QCOMPARE(column(run->grid(), 1), months);
    QCOMPARE(run->grid().cell(1, 0), QStringLiteral("年月"));
    for (int r = 1; r < run->grid().rowCount(); ++r)
        QCOMPARE(run->grid().cell(2, r), loans.value(run->grid().cell(1, r), "0"));
    QCOMPARE(run->totalText(0), QString::number(sumOf(loans.values())));

    // The trend grid has the month in column 0, loans in column 1 and returns in column 2. Returns
    // are counted by DateRetu over the same whole-day range.
    const auto trend = runJob(LoanTrendShape(), LoanTrendJob(from, to));
    const QMap<QString, QString> returns = loansPerMonth(demo.dbPath, "DateRetu", from, to);
    QCOMPARE(column(trend->grid(), 0), months);
    QCOMPARE(column(trend->grid(), 1), column(run->grid(), 2));
    for (int r = 1; r < trend->grid().rowCount(); ++r)
        QCOMPARE(trend->grid().cell(2, r), returns.value(trend->grid().cell(0, r), "0"));
}

void TestPeriodStats::monthsWithoutLoansAreZero() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    // Loan 1 is lent in the last second of January 2024 and returned on 1 March 2025. Loan 2, lent
    // in March 2025, is still out. Loan 3 is lent on 1 April 2025, after the period.
    QVERIFY(db.exec("insert into P_Station values (1, '总馆');" +
                    loanRow(1, 1, "2024-01-31 23:59:59", "2025-03-01 08:00:00", 1) +
                    loanRow(2, 1, "2025-03-02 09:00:00", QString(), 1) +
                    loanRow(3, 1, "2025-04-01 00:00:00", QString(), 1)));
    // January 2024 to March 2025 makes 15 months. 2024-01 counts loan 1 even though the period
    // starts on the 15th, because the loan falls on the 31st. 2025-03 holds loan 2 and the return
    // of loan 1.
    const auto run = runJob(LoanTrendShape(), LoanTrendJob(QDate(2024, 1, 15), QDate(2025, 3, 31)));
    QStringList rows = GridRows(run->grid());
    QCOMPARE(rows.size(), 15);
    QCOMPARE(rows.first(), QStringLiteral("2024-01|1|0"));
    QCOMPARE(rows.last(), QStringLiteral("2025-03|1|1"));
    // The 13 months between have no loans or returns but still get a row of zeros. rows[12] is
    // 2025-01, twelve months after the first row.
    for (int i = 1; i < 14; ++i)
        QVERIFY2(rows[i].endsWith(QStringLiteral("|0|0")), qPrintable(rows[i]));
    QCOMPARE(rows[12], QStringLiteral("2025-01|0|0"));
}

QTEST_GUILESS_MAIN(TestPeriodStats)
#include "tst_period_stats.moc"
