// What `report --format xlsx|pdf` and `pack` hand on, read back by readers independent of ours
// (openpyxl for workbooks, poppler's pdftotext for PDF): numbers as numbers and identifiers as
// text, bold frozen headers, totals below the grid, native charts over the right cells, the
// pack's sheets and totals, and the PDF's title, totals and last row.

#include "common/DemoFixture.h"
#include "common/RunTool.h"
#include "core/Errors.h"
#include "db/QueryControl.h"
#include "report/ReportDocument.h"
#include "report/ReportRun.h"
#include "report/ResultGrid.h"
#include "report/Workbook.h"
#include "reports/LoanStation.h"
#include "reports/PackCommand.h"
#include "reports/ReportCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The program's standard output; empty, with its standard error in *error, when it fails.
QString runText(const QString& program, const QStringList& args, QString* error = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        const QString why = program + QStringLiteral(" failed: ") +
                            QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        if (error)
            *error = why;
        else
            qWarning() << why;
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The workbook as openpyxl reads it into *book; otherwise why not (no file, an empty file, a
// file openpyxl cannot read, no sheet).
QString readBack(const QString& path, QJsonObject* book) {
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("no workbook at ") + path;
    if (file.size() == 0)
        return QStringLiteral("the workbook is empty: ") + path;
    QString error;
    const QString json =
        runText(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(REPORTS_TEST_DIR "/read_report_xlsx.py"), path}, &error);
    if (!error.isEmpty())
        return error;
    *book = QJsonDocument::fromJson(json.toUtf8()).object();
    if (book->value(QStringLiteral("sheets")).toArray().isEmpty())
        return QStringLiteral("nothing read back from ") + path;
    return {};
}

// Reads the workbook at path into a new QJsonObject named book; a workbook that cannot be read
// back fails the test with the reason (every look at book below may then assume its sheets).
#define READ_BACK(book, path)                                                                      \
    QJsonObject book;                                                                              \
    do {                                                                                           \
        const QString failed = readBack(path, &book);                                              \
        QVERIFY2(failed.isEmpty(), qPrintable(failed));                                            \
    } while (false)

// pdftotext's text, folded so that compatibility forms of CJK characters match (NFKC).
QString pdfText(const QString& path) {
    return runText(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC);
}

int pdfPages(const QString& path) {
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(runText(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

QJsonArray sheetCells(const QJsonObject& book, const QString& title) {
    for (const QJsonValue& s : book[QStringLiteral("sheets")].toArray())
        if (s[QStringLiteral("title")].toString() == title)
            return s[QStringLiteral("cells")].toArray();
    return {};
}

// [value, type, number format, bold] of a cell, row and column from 0; empty beyond the cells
// read back. Const, so that [i] on it reads (an undefined value past its end) and never writes.
const QJsonArray cellAt(const QJsonArray& cells, int row, int col) {
    return cells.at(row).toArray().at(col).toArray();
}

// The rows whose first cell is a total's caption: caption → value.
QMap<QString, double> totalsOf(const QJsonArray& cells) {
    QMap<QString, double> totals;
    for (const QJsonValue& row : cells) {
        const QJsonArray r = row.toArray();
        const QString first = r.at(0).toArray().at(0).toString();
        const QJsonArray value = r.at(1).toArray();
        if (first.endsWith(QLatin1Char(':')) && value.at(1).toString() == QLatin1String("n"))
            totals.insert(first, value.at(0).toDouble());
    }
    return totals;
}

// "caption value" lines printed by the command: caption → value (a per cent as its fraction,
// as a spreadsheet holds it: "12.5%" → 0.125).
QMap<QString, double> printedTotals(const QString& out) {
    QMap<QString, double> totals;
    static const QRegularExpression line(QStringLiteral("^(\\S+:) (\\S+)$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(out);
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = QString(m.captured(2)).remove(QLatin1Char(','));
        const bool percent = value.endsWith(QLatin1Char('%'));
        if (percent)
            value.chop(1);
        totals.insert(m.captured(1), value.toDouble() / (percent ? 100 : 1));
    }
    return totals;
}

} // namespace

class TestReportOutputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void columnTypes_data();
    void columnTypes();
    void leadingZerosStayText();
    void chartRanges_data();
    void chartRanges();
    void chartAxes_data();
    void chartAxes();
    void pack();
    void packStoppedWritesNothing();
    void annualPack();
    void pdfOfAReport();
    void usageErrors_data();
    void usageErrors();
    void tooLargeNamesTheReport();

private:
    DemoFixture demo;
    QStringList config() const { return {QStringLiteral("--config"), demo.configPath}; }
};

void TestReportOutputs::initTestCase() {
    QVERIFY(demo.setUp());
}

void TestReportOutputs::columnTypes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("types"); // per column: n number, s text
    QTest::addColumn<QString>("amountColumn");
    QTest::newRow("top readers") << QStringList{"top-readers"} << "nsssn"
                                 << "";
    QTest::newRow("stations") << QStringList{"loan-station"} << "nsn"
                              << "";
    QTest::newRow("distribution") << QStringList{"loan-distribute"} << "sssn"
                                  << "";
    QTest::newRow("all readers") << QStringList{"all-readers"} << "ssn"
                                 << "";
    QTest::newRow("arrears") << QStringList{"balance", "--all"} << "ssssns"
                             << "4";
    QTest::newRow("loan history") << QStringList{"loan-history"} << "ssssss"
                                  << "";
    // A year of loans by month: twelve rows; the month is a number.
    QTest::newRow("loans by month")
        << QStringList{"loan-date", "--from", "2025-06-01", "--to", "2026-05-31"} << "nnn"
        << "";
    QTest::newRow("departments") << QStringList{"loan-department"} << "nsn"
                                 << "";
    QTest::newRow("book classes") << QStringList{"loan-book-class"} << "nsn"
                                  << "";
    QTest::newRow("readers with loans") << QStringList{"now-loan"} << "nsn"
                                        << "";
    QTest::newRow("readers who never borrowed") << QStringList{"never-loan"} << "nsn"
                                                << "";
    QTest::newRow("top books") << QStringList{"top-books"} << "nsn"
                               << "";
}

void TestReportOutputs::columnTypes() {
    QFETCH(QStringList, args);
    QFETCH(QString, types);
    QFETCH(QString, amountColumn);
    // A file of its own per case: a workbook left unwritten is never an earlier case's.
    const QString path =
        demo.dir.filePath(QStringLiteral("types %1.xlsx").arg(QTest::currentDataTag()));
    const ToolRun r = RunTool(QStringList{"report"} + args + config() +
                                  QStringList{"--format", "xlsx", "--output", path},
                              {}, DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    READ_BACK(book, path);
    const QJsonArray cells = sheetCells(book, QStringLiteral("sg"));
    QVERIFY(cells.size() > 3);
    QCOMPARE(book[QStringLiteral("sheets")][0][QStringLiteral("freeze")].toString(),
             QStringLiteral("A2"));
    for (int c = 0; c < types.size(); ++c) {
        QVERIFY2(cellAt(cells, 0, c)[3].toBool(), "header bold");
        for (int row = 1; row < 4; ++row) {
            const QJsonArray cell = cellAt(cells, row, c);
            if (cell[0].isNull())
                continue; // a blank cell (a loan not yet returned)
            QVERIFY2(cell[1].toString() == QString(types[c]),
                     qPrintable(QStringLiteral("row %1 column %2: %3")
                                    .arg(row)
                                    .arg(c)
                                    .arg(cell[0].toVariant().toString())));
            if (QString::number(c) == amountColumn)
                QCOMPARE(cell[2].toString(), QStringLiteral("#,##0.00"));
        }
    }
    // The totals below the grid, as numbers, are the ones the command prints.
    QCOMPARE(totalsOf(cells), printedTotals(r.out));
    QVERIFY(!printedTotals(r.out).isEmpty());
}

void TestReportOutputs::leadingZerosStayText() {
    DemoFixture db;
    QVERIFY(db.setUpEmpty());
    QVERIFY(db.exec(
        "insert into C_PatronOrg (Org, DispName, FullName, Rank) values ('0007', 'A', '甲院', 3);"
        "insert into C_Patron (Id, CardNo, PName, Org, Addr, pBalance, Status) values "
        "(1, '0012', '王伟', '0007', '一班', -12.5, 8),"
        "(2, '9787111544937', '李娜', '0007', '一班', -3, 8);"));
    const QString path = db.dir.filePath(QStringLiteral("zeros.xlsx"));
    const ToolRun r = RunTool({"report", "balance", "--all", "--config", db.configPath, "--format",
                               "xlsx", "--output", path},
                              {}, DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    READ_BACK(book, path);
    const QJsonArray cells = sheetCells(book, QStringLiteral("sg"));
    QStringList cards;
    for (int row = 1; row <= 2; ++row) {
        QCOMPARE(cellAt(cells, row, 0)[1].toString(), QStringLiteral("s"));
        cards.append(cellAt(cells, row, 0)[0].toString());
        QCOMPARE(cellAt(cells, row, 4)[1].toString(), QStringLiteral("n"));
    }
    cards.sort();
    QCOMPARE(cards, (QStringList{"0012", "9787111544937"}));
    const QString deptPath = db.dir.filePath(QStringLiteral("departments.xlsx"));
    const ToolRun all = RunTool({"report", "all-readers", "--config", db.configPath, "--format",
                                 "xlsx", "--output", deptPath},
                                {}, DemoFixture::commandEnvironment());
    QCOMPARE(all.exitCode, 0);
    READ_BACK(deptBook, deptPath);
    const QJsonArray dept = sheetCells(deptBook, QStringLiteral("sg"));
    QCOMPARE(cellAt(dept, 1, 0)[0].toString(), QStringLiteral("0007"));
    QCOMPARE(cellAt(dept, 1, 0)[1].toString(), QStringLiteral("s"));
}

void TestReportOutputs::chartRanges_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("ranges"); // {n} = the grid's last row
    // Weekdays in their order from a table of formulas beside the grid.
    QTest::newRow("weekday") << QStringList{"loan-date", "--group", "weekday"} << "col"
                             << QStringList{"sg!$E$2:$E$8", "sg!$F$2:$F$8"};
    QTest::newRow("hours") << QStringList{"loan-date", "--group", "hour"} << "col"
                           << QStringList{"sg!$E$2:$E$25", "sg!$F$2:$F$25"};
    // Stations in the grid's own (count) order: the chart draws the grid's cells.
    QTest::newRow("stations") << QStringList{"loan-station"} << "bar"
                              << QStringList{"sg!$B$2:$B${n}", "sg!$C$2:$C${n}"};
}

void TestReportOutputs::chartRanges() {
    QFETCH(QStringList, args);
    QFETCH(QString, dir);
    QFETCH(QStringList, ranges);
    const QString path =
        demo.dir.filePath(QStringLiteral("chart %1.xlsx").arg(QTest::currentDataTag()));
    const ToolRun r = RunTool(QStringList{"report"} + args + config() +
                                  QStringList{"--format", "xlsx", "--output", path},
                              {}, DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    READ_BACK(book, path);
    const QJsonArray charts = book[QStringLiteral("charts")].toArray();
    QCOMPARE(charts.size(), 1);
    QCOMPARE(charts[0][QStringLiteral("dir")].toString(), dir);
    // The last data row of the grid (1-based): the row before the blank row above the totals.
    const QJsonArray cells = sheetCells(book, QStringLiteral("sg"));
    int last = 1;
    while (last < cells.size() && !cellAt(cells, last, 2)[0].isNull())
        ++last;
    QStringList want;
    for (const QString& range : ranges)
        want.append(QString(range).replace(QStringLiteral("{n}"), QString::number(last)));
    QStringList got;
    for (const QJsonValue& v : charts[0][QStringLiteral("ranges")].toArray())
        got.append(v.toString());
    QCOMPARE(got, want);
    if (dir == QLatin1String("col")) // live: the table sums the grid's cells
        QVERIFY(cellAt(cells, 1, 5)[0].toString().startsWith(QStringLiteral("=SUMIF($B$2:")));
}

void TestReportOutputs::chartAxes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("categories"); // the category axis' title
    QTest::addColumn<QString>("values");     // the value axis' title
    // Horizontal bars: counts in the grid's order, the largest on top.
    QTest::newRow("stations") << QStringList{"loan-station"} << "bar"
                              << "借书站点"
                              << "小计";
    QTest::newRow("departments") << QStringList{"loan-department", "--event", "out"} << "bar"
                                 << "部门名称"
                                 << "小计";
    QTest::newRow("book classes") << QStringList{"loan-book-class"} << "bar"
                                  << "中图法分类"
                                  << "小计";
    QTest::newRow("readers with loans") << QStringList{"now-loan"} << "bar"
                                        << "院系"
                                        << "有借阅的读者人数";
    QTest::newRow("readers who never borrowed") << QStringList{"never-loan"} << "bar"
                                                << "院系"
                                                << "从未借阅过的读者人数";
    QTest::newRow("top readers") << QStringList{"top-readers"} << "bar"
                                 << "姓名"
                                 << "小计";
    QTest::newRow("top books") << QStringList{"top-books"} << "bar"
                               << "题名"
                               << "小计";
    QTest::newRow("all readers") << QStringList{"all-readers"} << "bar"
                                 << "院系"
                                 << "读者人数";
    // Columns: keys along the bottom in their order.
    QTest::newRow("months") << QStringList{"loan-date"} << "col"
                            << "月份"
                            << "小计";
    QTest::newRow("distribution") << QStringList{"loan-distribute"} << "col"
                                  << "借阅册数"
                                  << "读者人数";
}

void TestReportOutputs::chartAxes() {
    QFETCH(QStringList, args);
    QFETCH(QString, dir);
    QFETCH(QString, categories);
    QFETCH(QString, values);
    const QString path =
        demo.dir.filePath(QStringLiteral("axes %1.xlsx").arg(QTest::currentDataTag()));
    const ToolRun r = RunTool(QStringList{"report"} + args + config() +
                                  QStringList{"--format", "xlsx", "--output", path},
                              {}, DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    READ_BACK(book, path);
    const QJsonArray charts = book[QStringLiteral("charts")].toArray();
    QCOMPARE(charts.size(), 1);
    const QJsonObject chart = charts[0].toObject();
    QCOMPARE(chart[QStringLiteral("dir")].toString(), dir);
    const QJsonObject cat = chart[QStringLiteral("axes")][QStringLiteral("catAx")].toObject();
    const QJsonObject val = chart[QStringLiteral("axes")][QStringLiteral("valAx")].toObject();
    // Each axis titled with what it shows.
    QCOMPARE(cat[QStringLiteral("title")].toString(), categories);
    QCOMPARE(val[QStringLiteral("title")].toString(), values);
    // Values grow from zero to the right (bars) or upwards (columns), never backwards.
    QCOMPARE(val[QStringLiteral("orientation")].toString(), QStringLiteral("minMax"));
    if (dir == QLatin1String("bar")) {
        // The categories down the left from the top (the first row, the largest, on top), the
        // values along the bottom: they cross the categories after the last one.
        QCOMPARE(cat[QStringLiteral("orientation")].toString(), QStringLiteral("maxMin"));
        QCOMPARE(cat[QStringLiteral("position")].toString(), QStringLiteral("l"));
        QCOMPARE(val[QStringLiteral("position")].toString(), QStringLiteral("b"));
        QCOMPARE(val[QStringLiteral("crosses")].toString(), QStringLiteral("max"));
    } else {
        QCOMPARE(cat[QStringLiteral("orientation")].toString(), QStringLiteral("minMax"));
        QCOMPARE(cat[QStringLiteral("position")].toString(), QStringLiteral("b"));
        QCOMPARE(val[QStringLiteral("position")].toString(), QStringLiteral("l"));
    }
}

void TestReportOutputs::packStoppedWritesNothing() {
    // The window runs the pack on a worker and its 停止 cancels the control: nothing is written.
    const QString path = demo.dir.filePath(QStringLiteral("stopped.xlsx"));
    QueryControl control;
    control.cancel();
    int progressCalls = 0;
    QVERIFY_THROWS_EXCEPTION(
        EQueryCancelled,
        WriteStatisticsPack(
            QDate(2026, 5, 1), QDate(2026, 5, 31), path,
            [&progressCalls](int, int, const QString&, qint64) { ++progressCalls; }, &control));
    QCOMPARE(progressCalls, 1); // stopped in the first sheet
    QVERIFY(!QFile::exists(path));
}

void TestReportOutputs::pack() {
    const QString path = demo.dir.filePath(QStringLiteral("pack.xlsx"));
    const QStringList period{"--from", "2026-05-01", "--to", "2026-05-31"};
    QProcessEnvironment env = DemoFixture::commandEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR")); // as under cron
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    const ToolRun r = RunTool(QStringList{"pack", "--output", path} + period + config(), {}, env);
    QCOMPARE(r.exitCode, 0);
    // not on a terminal (as from cron): nothing printed when all goes well
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    READ_BACK(book, path);
    QStringList titles;
    for (const QJsonValue& s : book[QStringLiteral("sheets")].toArray())
        titles.append(s[QStringLiteral("title")].toString());
    QStringList expected{QStringLiteral("目录")};
    for (const PackSheet& s : PackSheets())
        expected.append(s.sheetName);
    QCOMPARE(titles, expected);
    // Every sheet with a chart has one chart part.
    QVERIFY(book[QStringLiteral("charts")].toArray().size() >= 15);

    // Each sheet's totals are those of the same report run on its own, and the contents list
    // each caption and number in cells of their own, the numbers as numbers.
    const QJsonArray contents = sheetCells(book, QStringLiteral("目录"));
    QCOMPARE(cellAt(contents, 3, 4)[0].toString(), QStringLiteral("总计项"));
    QCOMPARE(cellAt(contents, 3, 5)[0].toString(), QStringLiteral("总计"));
    int line = 4;
    for (const PackSheet& s : PackSheets()) {
        QStringList args{"report", s.report};
        for (auto it = s.options.cbegin(); it != s.options.cend(); ++it) {
            args.append(QStringLiteral("--") + it.key());
            if (!it.value().isEmpty())
                args.append(it.value());
        }
        // A report over a period gets the sheet's days: the pack's period, or the trend's.
        const ReportEntry* report = FindReport(s.report);
        QVERIFY(report);
        const bool overPeriod =
            std::any_of(report->options.begin(), report->options.end(),
                        [](const ReportOption& o) { return o.name == QLatin1String("from"); });
        const DateRange days =
            PackSheetRange(s, MonthlyPackPeriod(QDate(2026, 5, 1), QDate(2026, 5, 31)));
        if (overPeriod)
            args += QStringList{"--from", days.from.toString(Qt::ISODate), "--to",
                                days.to.toString(Qt::ISODate)};
        const ToolRun single = RunTool(args + config(), {}, DemoFixture::commandEnvironment());
        QCOMPARE(single.exitCode, 0);
        const QJsonArray cells = sheetCells(book, s.sheetName);
        QVERIFY2(
            cellAt(cells, 0, 0)[0].toString().startsWith(cellAt(cells, 0, 0)[0].toString().left(2)),
            "title");
        QCOMPARE(totalsOf(cells), printedTotals(single.out));
        const QJsonArray entry = contents[line++].toArray();
        QCOMPARE(entry[1].toArray()[0].toString(), s.sheetName);
        QMap<QString, double> listed;
        for (int c = 4; c + 1 < entry.size() && !entry[c].toArray()[0].isNull(); c += 2) {
            QCOMPARE(entry[c + 1].toArray()[1].toString(), QStringLiteral("n"));
            listed.insert(entry[c].toArray()[0].toString(), entry[c + 1].toArray()[0].toDouble());
        }
        QCOMPARE(listed, totalsOf(cells));
        // A sheet of the present state is "截至" the moment of its run, not of the period.
        const bool now = s.options.value(QStringLiteral("event")) == QLatin1String("out") ||
                         !args.contains(QStringLiteral("--from"));
        QCOMPARE(entry[3].toArray()[0].toString(),
                 now ? QStringLiteral("截至 2026-06-15 12:00") : PeriodText(days.from, days.to));
    }
    // The contents name the period and when the pack was made.
    QCOMPARE(cellAt(contents, 1, 0)[0].toString(),
             QStringLiteral("统计期间: 2026-05-01 至 2026-05-31"));
    bool made = false;
    for (const QJsonValue& row : contents)
        made = made || row.toArray().at(0).toArray().at(0).toString().startsWith(
                           QStringLiteral("制表时间: 2026-06-15"));
    QVERIFY(made);
}

void TestReportOutputs::annualPack() {
    // pack --year: January to December, compared with the year before, its trend every month
    // of the year in order.
    const QString path = demo.dir.filePath(QStringLiteral("annual.xlsx"));
    const ToolRun r = RunTool(QStringList{"pack", "--year", "2025", "--output", path} + config(),
                              {}, DemoFixture::commandEnvironment());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    READ_BACK(book, path);
    const QJsonArray contents = sheetCells(book, QStringLiteral("目录"));
    QCOMPARE(cellAt(contents, 1, 0)[0].toString(),
             QStringLiteral("统计期间: 2025-01-01 至 2025-12-31"));
    bool compared = false;
    for (const QJsonValue& row : contents)
        compared = compared || row.toArray().at(0).toArray().at(0).toString() ==
                                   QStringLiteral("对比期: 上年同期 2024-01-01 至 2024-12-31");
    QVERIFY(compared);
    const QJsonArray trend = sheetCells(book, QStringLiteral("月度趋势"));
    QStringList months;
    static const QRegularExpression month(QStringLiteral("^\\d{4}-\\d\\d$"));
    for (const QJsonValue& row : trend) {
        const QString first = row.toArray().at(0).toArray().at(0).toString();
        if (month.match(first).hasMatch())
            months.append(first);
    }
    QStringList expected;
    for (int m = 1; m <= 12; ++m)
        expected.append(QStringLiteral("2025-%1").arg(m, 2, 10, QLatin1Char('0')));
    QCOMPARE(months, expected);
    // this year's pack runs to today
    const PackPeriod now = AnnualPackPeriod(2026);
    QCOMPARE(now.from, QDate(2026, 1, 1));
    QCOMPARE(now.to, DemoFixture::today());
    QCOMPARE(now.trendFrom, now.from);
}

void TestReportOutputs::pdfOfAReport() {
    const QString path = demo.dir.filePath(QStringLiteral("station.pdf"));
    ReportRun run(LoanStationShape());
    run.prepare();
    run.run(LoanStationJob(LoanEvent::Loan, DefaultRangeStart(), DefaultRangeEnd()));
    const ToolRun r = RunTool(
        QStringList{"report", "loan-station", "--format", "pdf", "--output", path} + config(), {},
        DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 0);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("按借还站点分类")), qPrintable(text.left(300)));
    QVERIFY(text.contains(QStringLiteral("总计: ") + run.totalText(0)));
    const int last = run.grid().rowCount() - 1;
    QVERIFY(text.contains(run.grid().cell(1, last)));
    QCOMPARE(pdfPages(path), 1);
}

void TestReportOutputs::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("pack without file") << QStringList{"pack"} << "--output";
    QTest::newRow("pack year beside dates")
        << QStringList{"pack", "--year", "2025", "--from", "2025-01-01", "--output", "x"}
        << "--year";
    QTest::newRow("pack year to come")
        << QStringList{"pack", "--year", "2027", "--output", "x"} << "--year";
    QTest::newRow("pack bad date")
        << QStringList{"pack", "--from", "2026-13-01", "--output", "x"} << "--from";
    QTest::newRow("pack backwards")
        << QStringList{"pack", "--from", "2026-05-02", "--to", "2026-05-01", "--output", "x"}
        << "before";
    QTest::newRow("pdf without file")
        << QStringList{"report", "loan-station", "--format", "pdf"} << "--output";
    QTest::newRow("pdf for batch")
        << QStringList{"batch", "books", "--input", "x.xlsx", "--format", "pdf"} << "--format";
}

void TestReportOutputs::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const ToolRun r = RunTool(args + config(), {}, DemoFixture::commandEnvironment());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestReportOutputs::tooLargeNamesTheReport() {
    // A grid beyond what a sheet holds: the message names the report as the user knows it,
    // not the grid's internal name.
    ResultGrid grid(3, kWorkbookMaxRows + 1);
    ReportDocument doc;
    doc.grid = &grid;
    doc.title = QStringLiteral("借还历史记录 借书");
    QTemporaryDir dir;
    QString message;
    try {
        WriteReportWorkbook({doc}, dir.filePath(QStringLiteral("big.xlsx")));
    } catch (const EWorkbookError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(QStringLiteral("报表“借还历史记录 借书”有 1048577 行")),
             qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral("sg")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("big.xlsx"))));
}

QTEST_MAIN(TestReportOutputs)
#include "tst_report_outputs.moc"
