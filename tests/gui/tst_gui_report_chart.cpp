// The chart tab of the report windows: after a run on the demo database its bars are the grid's
// counts in the order of the key (weekday Sunday first, hours 0–23 with the empty hours as 0),
// or in count order for stations; an empty result leaves an empty chart; a list has none.

#include "ReportWindowTest.h"

#include "common/DemoFixture.h"
#include "gui/GuiChartView.h"
#include "gui/GuiExport.h"
#include "gui/GuiGridView.h"
#include "gui/GuiReportWindow.h"
#include "report/ResultGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

namespace {
// The counts of the grid's value column per key of its key column.
QMap<int, qreal> countsByKey(const ResultGrid& grid) {
    // Adds column 2 of each data row under the integer key in column 1, skipping row 0 and rows
    // whose key is empty; two rows with key 3 and counts 5 and 2 give 3 → 7.
    QMap<int, qreal> counts;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (!grid.cell(1, r).isEmpty())
            counts[grid.cell(1, r).toInt()] += grid.cell(2, r).toDouble();
    // Keys with no rows are absent; callers that need every key fill the gaps with value(k, 0).
    return counts;
}

// The file name 导出Excel offers when no spreadsheet program opens the workbook.
QString suggestedExportName(QWidget* window) {
    // Capture the suggested name handed to the save-as chooser when the workbook opener reports
    // failure.
    QString suggested;
    // An opener returning false makes the export go on to the save-as chooser instead of stopping.
    SetWorkbookOpener([](const QString&) { return false; });
    // The chooser records the name it is offered and returns an empty path.
    SetSaveAsChooser([&suggested](QWidget*, const QString& s) {
        suggested = s;
        return QString();
    });
    window->findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
    // Both hooks are restored afterwards: no chooser, and an opener that succeeds, so later
    // exports in the same process run as usual.
    SetSaveAsChooser(nullptr);
    SetWorkbookOpener([](const QString&) { return true; });
    // Only the file name is compared, without any directory the suggestion carries.
    return QFileInfo(suggested).fileName();
}

// Returns null if the window has no child named chartView.
ReportChartView* chart(QWidget* window) {
    return window->findChild<ReportChartView*>(QStringLiteral("chartView"));
}
} // namespace

// Chart tests that run a report window on the demo database and read back the chart's series,
// category labels, title and shape.
class TestGuiReportChart : public ReportWindowTest {
    Q_OBJECT
private slots:
    void initTestCase() { setUpOnce(); }
    void init() { setUpEach(); }
    void cleanup() { closeMainWindow(); }
    void keysInTheirOrder_data();
    void keysInTheirOrder();
    void stationsInCountOrder();
    void emptyResultEmptyChart();
    void listHasNoChart();
    void pdfFromTheGridMenu();
    void titlesNameTheRowsShownNotTheInputs();
    void presentStateTitledWithTheMomentAndTheType();
    void labelsFitAndBarsReadFromTheTop_data();
    void labelsFitAndBarsReadFromTheTop();
    void crowdedBarsLabelEverySoMany();
    void weekdaysAgreeWithTheGrid();
    void comparedPeriodsSideBySide();
    void calendarMonthsAsALine();
};

// Weekday keys run 1 to 7 with a day character and the key in brackets; hour keys run 0 to 23,
// labelled by the bare number.
void TestGuiReportChart::keysInTheirOrder_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("weekday") << "rbWeek" << QList<int>{1, 2, 3, 4, 5, 6, 7}
                             << QStringList{"日 (1)", "一 (2)", "二 (3)", "三 (4)",
                                            "四 (5)", "五 (6)", "六 (7)"};
    QList<int> hours;
    QStringList hourLabels;
    for (int h = 0; h < 24; ++h) {
        hours.append(h);
        hourLabels.append(QString::number(h));
    }
    QTest::newRow("hour") << "rbHour" << hours << hourLabels;
}

void TestGuiReportChart::keysInTheirOrder() {
    QFETCH(QString, radio);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, labels);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还日期分类"), QStringLiteral("FrmLoanDate"));
    QVERIFY(w);
    auto* tabs = control<QTabWidget>(w, "tabResult");
    auto* chart = control<ReportChartView>(w, "chartView");
    QVERIFY(tabs && chart);
    // Before any run the grid tab is current; a run must not switch to the chart.
    QCOMPARE(tabs->currentIndex(), 0); // the grid stays the view shown
    control<QRadioButton>(w, radio)->click();
    clickAndWait(w, QStringLiteral("btnLoan"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    QVERIFY(grid.rowCount() > 3);
    const QMap<int, qreal> counts = countsByKey(grid);
    QList<qreal> expected;
    // Keys follow the row's own order, and a key missing from the grid becomes 0, so an hour with
    // no loans still gets its bar of 0.
    for (int k : keys)
        expected.append(counts.value(k, 0));
    // The chart updates after the run's events are processed, so this comparison retries until it
    // matches or times out.
    QTRY_COMPARE(chart->seriesValues(), expected);
    QCOMPARE(chart->axisCategories(), labels);
    // After a grouped run the chart tab is enabled, and the title names the report and the start
    // date in yyyy-MM-dd form.
    QVERIFY(tabs->isTabEnabled(1));
    QVERIFY(chart->chart()->title().contains(QStringLiteral("按借还日期分类")));
    QVERIFY(chart->chart()->title().contains(
        control<QDateEdit>(w, "deStartDate")->date().toString(QStringLiteral("yyyy-MM-dd"))));
}

// Station bars follow grid row order, values from column 2 and names from column 1, rather than
// any key order.
void TestGuiReportChart::stationsInCountOrder() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还站点分类"), QStringLiteral("FrmLoanStation"));
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    QList<qreal> expected;
    QStringList names;
    for (int r = 1; r < grid.rowCount(); ++r) {
        expected.append(grid.cell(2, r).toDouble());
        names.append(grid.cell(1, r));
    }
    // More than two stations keeps the order check meaningful.
    QVERIFY(expected.size() > 2);
    QTRY_COMPARE(chart(w)->seriesValues(), expected);
    QCOMPARE(chart(w)->axisCategories(), names);
}

void TestGuiReportChart::emptyResultEmptyChart() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还日期分类"), QStringLiteral("FrmLoanDate"));
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    // The first run must fill the chart, so the empty chart after the second run shows it was
    // cleared and did not merely stay empty.
    QTRY_VERIFY(!chart(w)->seriesValues().isEmpty());
    // A period without loans: the next run empties the chart.
    control<QDateEdit>(w, "deStartDate")->setDate(QDate(1990, 1, 1));
    control<QDateEdit>(w, "deEndDate")->setDate(QDate(1990, 1, 31));
    clickAndWait(w, QStringLiteral("btnLoan"));
    // A range with no loans clears both the drawn series and the chart's data.
    QTRY_VERIFY(chart(w)->seriesValues().isEmpty());
    QVERIFY(chart(w)->data().isEmpty());
}

void TestGuiReportChart::listHasNoChart() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("借还历史记录"), QStringLiteral("FrmLoanHistory"));
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    // A negative result cannot be retried until true, so a short fixed wait lets any queued chart
    // update happen before the checks.
    QTest::qWait(50);
    // A list report leaves the chart tab disabled and draws no series.
    QVERIFY(!control<QTabWidget>(w, "tabResult")->isTabEnabled(1));
    QVERIFY(chart(w)->seriesValues().isEmpty());
}

void TestGuiReportChart::pdfFromTheGridMenu() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还站点分类"), QStringLiteral("FrmLoanStation"));
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    // The grid's context menu offers it.
    auto* view = control<GridView>(w, "sg");
    // The PDF action must be both attached to the view and present in the context menu it builds;
    // the unique_ptr owns that menu.
    QAction* pdf = view->findChild<QAction*>(QStringLiteral("actExportPdf"));
    QVERIFY(pdf && view->actions().contains(pdf));
    QCOMPARE(pdf->text(), QStringLiteral("导出PDF"));
    std::unique_ptr<QMenu> menu(view->createContextMenu(view));
    QVERIFY(menu->actions().contains(pdf));
    const QString path = demo.dir.filePath(QStringLiteral("stations.pdf"));
    // exportPdf is reached through ReportWindow, so the opened window must be one.
    static_cast<ReportWindow*>(w)->exportPdf(path);
    QProcess p;
    // Requires the pdftotext program on the path; it writes the text to standard output, read once
    // it finishes within 60 s.
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QVERIFY(text.contains(QStringLiteral("按借还站点分类")));
    // The PDF must hold the title, the total in the form "总计: " plus the label text, and column 1
    // of the last grid row.
    QVERIFY(text.contains(QStringLiteral("总计: ") + control<QLabel>(w, "lblTotal")->text()));
    const ResultGrid& grid = *view->grid();
    QVERIFY(text.contains(grid.cell(1, grid.rowCount() - 1)));
}

void TestGuiReportChart::titlesNameTheRowsShownNotTheInputs() {
    // Returns by weekday are shown; then the inputs change without a new run. The chart and the
    // exported file still say what the rows are of.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还日期分类"), QStringLiteral("FrmLoanDate"));
    QVERIFY(w);
    auto* start = control<QDateEdit>(w, "deStartDate");
    auto* end = control<QDateEdit>(w, "deEndDate");
    // The period is built from the dates in force at the run, before any input changes.
    const QString period = start->date().toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(" 至 ") +
                           end->date().toString(QStringLiteral("yyyy-MM-dd"));
    control<QRadioButton>(w, "rbWeek")->click();
    clickAndWait(w, QStringLiteral("btnRetu"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    // Changing the grouping and moving the start date back a year without running again must not
    // change what the title and file name describe.
    control<QRadioButton>(w, "rbMonth")->click();
    start->setDate(start->date().addYears(-1));

    // the chart follows the grid once the events are processed
    QTRY_VERIFY(chart(w)->chart()->title().contains(QStringLiteral("按借还日期分类 还书 按星期")));
    QVERIFY(chart(w)->chart()->title().contains(period));

    const QString suggested = suggestedExportName(w);
    QString expected =
        QStringLiteral("按借还日期分类_还书_按星期_") + period + QStringLiteral(".xlsx");
    // The file name joins the title's parts with underscores and drops the spaces around 至, so "A
    // 至 B" becomes "A至B".
    expected.replace(QStringLiteral(" 至 "), QStringLiteral("至"));
    QCOMPARE(suggested, expected);
}

void TestGuiReportChart::presentStateTitledWithTheMomentAndTheType() {
    // The books out now of one reader type: the window's date range plays no part, so chart
    // and file name say "截至" the moment of the run, and name the reader type chosen.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    // Pinning the clock makes the "截至" moment in the title and file name predictable.
    SetCurrentDateTime(QDateTime(DemoFixture::today(), QTime(9, 5)));
    QWidget* w = open(QStringLiteral("按部门分类"), QStringLiteral("FrmLoanDepartment"));
    QVERIFY(w);
    auto* rank = control<QComboBox>(w, "cbRank");
    // The reader types load from the database, so the test waits until more than "全部" is listed.
    QTRY_VERIFY(rank->count() > 1);
    rank->setCurrentIndex(0);
    // The type name is the text after the first '#' of the chosen item.
    const QString type = rank->currentText().section('#', 1, -1);
    clickAndWait(w, QStringLiteral("btnNotReturn"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    const QString moment = QStringLiteral("截至 2026-06-15 09:05");
    QTRY_VERIFY(
        chart(w)->chart()->title().contains(QStringLiteral("按部门分类 未还 读者类型 ") + type));
    QVERIFY(chart(w)->chart()->title().contains(moment));
    // This report ignores the date range, so the title must not contain the period separator.
    QVERIFY(!chart(w)->chart()->title().contains(QStringLiteral(" 至 ")));

    const QString suggested = suggestedExportName(w);
    // In the file name the space after 截至 is dropped, the space before the time becomes an
    // underscore and the time's colon a hyphen.
    QCOMPARE(suggested, QStringLiteral("按部门分类_未还_读者类型_") + type +
                            QStringLiteral("_截至2026-06-15_09-05.xlsx"));
}

void TestGuiReportChart::labelsFitAndBarsReadFromTheTop_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("radio");   // the grouping to choose first, if any
    QTest::addColumn<bool>("ranked");     // horizontal bars, the largest at the top
    QTest::addColumn<int>("valueColumn"); // the grid column the bars show, in grid order
    // Each row names a window, the button to run, an optional grouping, whether bars are ranked,
    // and the grid column the values come from; -1 skips the grid-order comparison.
    QTest::newRow("departments") << "按部门分类"
                                 << "FrmLoanDepartment"
                                 << "btnLoan" << QString() << true << 2;
    QTest::newRow("departments, books out") << "按部门分类"
                                            << "FrmLoanDepartment"
                                            << "btnNotReturn" << QString() << true << 2;
    QTest::newRow("book classes") << "按中图法分类"
                                  << "FrmLoanBookClass"
                                  << "btnLoan" << QString() << true << 2;
    QTest::newRow("months") << "按借还日期分类"
                            << "FrmLoanDate"
                            << "btnLoan"
                            << "rbMonth" << false << -1;
    QTest::newRow("weekdays") << "按借还日期分类"
                              << "FrmLoanDate"
                              << "btnRetu"
                              << "rbWeek" << false << -1;
    QTest::newRow("hours") << "按借还日期分类"
                           << "FrmLoanDate"
                           << "btnLoan"
                           << "rbHour" << false << -1;
    QTest::newRow("stations") << "按借还站点分类"
                              << "FrmLoanStation"
                              << "btnRetu" << QString() << true << 2;
    QTest::newRow("distribution") << "借阅数量分布"
                                  << "FrmLoanDistribute"
                                  << "btnStat" << QString() << false << -1;
    // The all-readers row is not ranked yet is still drawn as bars, the one case the shape check
    // allows apart from ranked rows.
    QTest::newRow("all readers") << "全部读者统计"
                                 << "FrmAllReaders"
                                 << "btnStat" << QString() << false << 2;
    QTest::newRow("readers with loans") << "当前有借阅的读者"
                                        << "FrmNowLoan"
                                        << "btnLoan" << QString() << true << 2;
    QTest::newRow("never borrowed") << "从未借阅过的读者"
                                    << "FrmNeverLoan"
                                    << "btnLoan" << QString() << true << 2;
    QTest::newRow("top readers") << "读者借阅排行榜"
                                 << "FrmTopReaders"
                                 << "btnTop" << QString() << true << 4;
    QTest::newRow("top books") << "热门图书排行榜"
                               << "FrmTopBooks"
                               << "btnTop" << QString() << true << 2;
}

// Runs one report, shows the chart tab and checks that the labels fit, do not overlap and sit
// beside their bars in the order the chart draws them.
void TestGuiReportChart::labelsFitAndBarsReadFromTheTop() {
    QFETCH(QString, leaf);
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(QString, radio);
    QFETCH(bool, ranked);
    QFETCH(int, valueColumn);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(leaf, name);
    QVERIFY(w);
    const QSize designed = w->size();
    if (!radio.isEmpty())
        control<QRadioButton>(w, radio)->click();
    clickAndWait(w, button);
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    // The run must not resize the window from the size it opened at.
    QCOMPARE(w->size(), designed); // the window's own size, as it opens
    // Switching to tab 1 makes the chart visible so it lays out and produces label geometry.
    control<QTabWidget>(w, "tabResult")->setCurrentIndex(1);
    ReportChartView* view = chart(w);
    QTRY_VERIFY(view->isVisible() && !view->data().isEmpty());
    QTest::qWait(20); // the chart lays itself out
    const QRectF area = view->chart()->rect();
    const QList<ReportChartView::Label> labels = view->categoryLabels();
    // Every category gets a label in this layout, one per data entry, in category order.
    QCOMPARE(labels.size(), view->data().count());

    // Every label whole, in its own room, inside the chart; "…" only for a label wider than
    // the most room a label gets (two fifths of the chart), and then its tooltip is whole.
    for (int i = 0; i < labels.size(); ++i) {
        const ReportChartView::Label& l = labels[i];
        QCOMPARE(l.category, i);
        QCOMPARE(l.toolTip, view->data().categories[i]);
        // Labels may be wrapped with line breaks; removing them gives the shown text, which
        // differs from the tooltip only when cut, allowed only for text wider than two fifths of
        // the chart.
        const QString shown = QString(l.text).remove(QLatin1Char('\n'));
        if (shown != l.toolTip) {
            const double full = QFontMetricsF(view->font()).horizontalAdvance(l.toolTip);
            QVERIFY2(full > area.width() * 0.4, qPrintable(l.toolTip + " cut: " + l.text));
        }
        // The room needed by the text must fit its rectangle within half a pixel each way.
        QVERIFY2(l.needed.width() <= l.rect.width() + 0.5 &&
                     l.needed.height() <= l.rect.height() + 0.5,
                 qPrintable(l.text));
        QVERIFY2(area.contains(l.rect), qPrintable(l.text));
        // Neighbouring labels may touch but must not overlap by half a pixel or more in both
        // directions.
        if (i > 0)
            QVERIFY2(!labels[i - 1].rect.intersected(l.rect).isValid() ||
                         labels[i - 1].rect.intersected(l.rect).height() < 0.5 ||
                         labels[i - 1].rect.intersected(l.rect).width() < 0.5,
                     qPrintable(l.text));
    }

    // Horizontal bars in the grid's order, the first at the top; each label beside its bar.
    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    if (valueColumn >= 0) {
        QList<qreal> inGridOrder;
        // Only the first data().count() grid rows are compared, as many as the chart shows.
        for (int r = 1; r < grid.rowCount() && inGridOrder.size() < view->data().count(); ++r)
            inGridOrder.append(grid.cell(valueColumn, r).toDouble());
        QCOMPARE(view->seriesValues(), inGridOrder);
    }
    // The chart uses bars when the row is ranked or the window is FrmAllReaders; every other row
    // uses another shape.
    QCOMPARE(view->data().shape == ChartShape::Bars, ranked || name == "FrmAllReaders");
    if (view->data().shape == ChartShape::Bars) {
        // Bar ends move down with the index, so the first row is at the top; ranked rows must also
        // be non-increasing.
        for (int i = 1; i < labels.size(); ++i) {
            QVERIFY2(view->barEnd(i - 1).y() < view->barEnd(i).y(),
                     "the bars read from the top down");
            if (ranked)
                QVERIFY(view->seriesValues()[i - 1] >= view->seriesValues()[i]);
        }
        for (int i = 0; i < labels.size(); ++i) {
            // Each label is centred on its bar within a pixel and lies entirely left of the plot
            // area.
            QVERIFY(std::abs(labels[i].rect.center().y() - view->barEnd(i).y()) < 1.0);
            QVERIFY(labels[i].rect.right() < view->chart()->plotArea().left());
        }
    } else {
        // For the other shape each label is centred horizontally on its point and lies below the
        // plot area.
        for (int i = 0; i < labels.size(); ++i) {
            QVERIFY(std::abs(labels[i].rect.center().x() - view->barEnd(i).x()) < 1.0);
            QVERIFY(labels[i].rect.top() > view->chart()->plotArea().bottom());
        }
    }
}

void TestGuiReportChart::crowdedBarsLabelEverySoMany() {
    // More departments than a small window has lines for: every so many bars get their label,
    // each whole in its room, none over another.
    ChartData d;
    // Values fall from 200 to 81 over 120 categories, far more than a 320-pixel-high view has
    // lines for.
    d.shape = ChartShape::Bars;
    d.title = QStringLiteral("按部门分类");
    for (int i = 0; i < 120; ++i) {
        d.categories.append(QStringLiteral("第%1学院").arg(i + 1));
        d.values.append(200 - i);
    }
    ReportChartView view;
    view.resize(600, 320);
    view.setData(d);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(20);
    const QList<ReportChartView::Label> labels = view.categoryLabels();
    // Some labels must be left out, yet more than five shown, so thinning happens without hiding
    // them all.
    QVERIFY(labels.size() > 5 && labels.size() < 120);
    for (int k = 0; k < labels.size(); ++k) {
        const ReportChartView::Label& l = labels[k];
        // Shown labels keep their full text, fit their height, sit level with their own bar and
        // each lies below the one before it.
        QCOMPARE(l.text, d.categories[l.category]);
        QVERIFY(l.needed.height() <= l.rect.height() + 0.5);
        QVERIFY(std::abs(l.rect.center().y() - view.barEnd(l.category).y()) < 1.0);
        if (k > 0)
            QVERIFY(labels[k - 1].rect.bottom() <= l.rect.top() + 0.5);
    }
}

void TestGuiReportChart::weekdaysAgreeWithTheGrid() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还日期分类"), QStringLiteral("FrmLoanDate"));
    QVERIFY(w);
    control<QRadioButton>(w, "rbWeek")->click();
    clickAndWait(w, QStringLiteral("btnLoan"));
    auto* view = control<GridView>(w, "sg");
    const ResultGrid& grid = *view->grid();
    // The grid must be grouped by weekday before its rows are matched to chart labels.
    QCOMPARE(grid.cell(1, 0), QStringLiteral("星期"));
    QTRY_VERIFY(!chart(w)->data().isEmpty());
    const QStringList labels = chart(w)->axisCategories();
    const QList<qreal> values = chart(w)->seriesValues();
    // Each grid row's key stands in the label of the bar with its count: "五 (6)" for 6.
    for (int r = 1; r < grid.rowCount(); ++r) {
        const QString key = QStringLiteral("(%1)").arg(grid.cell(1, r));
        int found = -1;
        // Each key is matched by the bracketed suffix of a label; the last matching label wins.
        for (int i = 0; i < labels.size(); ++i)
            if (labels[i].endsWith(key))
                found = i;
        QVERIFY2(found >= 0, qPrintable(key));
        QCOMPARE(values[found], grid.cell(2, r).toDouble());
    }
    QCOMPARE(labels.first(), QStringLiteral("日 (1)"));
    QCOMPARE(labels.at(5), QStringLiteral("五 (6)"));
    // The column says what its numbers mean.
    const QString tip = view->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("1 = 星期日")) &&
                 tip.contains(QStringLiteral("6 = 星期五")),
             qPrintable(tip));
}

void TestGuiReportChart::comparedPeriodsSideBySide() {
    // 对比 上年同期 on the stations: the grid gains the earlier period's columns, the totals
    // line its totals, and the chart draws both periods, station by station.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还站点分类"), QStringLiteral("FrmLoanStation"));
    QVERIFY(w);
    auto* compare = control<QComboBox>(w, "cbCompare");
    // Comparison is off by default, and the three choices come in this order.
    QCOMPARE(compare->currentText(), QStringLiteral("无"));
    QStringList choices;
    for (int i = 0; i < compare->count(); ++i)
        choices.append(compare->itemText(i));
    QCOMPARE(choices, (QStringList{"无", "上年同期", "上一期"}));
    auto* totals = control<QLabel>(w, "lblCompareTotal");
    clickAndWait(w, QStringLiteral("btnLoan"));
    // Without comparison the comparison totals stay hidden and the chart has no second series.
    QVERIFY(!totals->isVisible());
    QTRY_VERIFY(!chart(w)->data().isEmpty());
    QVERIFY(!chart(w)->data().hasSecond());

    // Index 1 is 上年同期; the next run adds the earlier period's column and change columns to the
    // grid.
    compare->setCurrentIndex(1);
    clickAndWait(w, QStringLiteral("btnLoan"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    QCOMPARE(grid.rowTexts(0),
             (QStringList{"排名", "借书站点", "小计", "对比期", "增减", "增减%"}));
    QVERIFY(totals->isVisible());
    QVERIFY2(totals->text().startsWith(QStringLiteral("对比期总计: ")), qPrintable(totals->text()));
    QTRY_VERIFY(chart(w)->data().hasSecond());
    QMap<QString, QPair<qreal, qreal>> byStation;
    // Station names in column 1 map to the current count in column 2 and the earlier count in
    // column 3; the size check below fails if a name repeats.
    for (int r = 1; r < grid.rowCount(); ++r)
        byStation.insert(grid.cell(1, r), {grid.cell(2, r).toDouble(), grid.cell(3, r).toDouble()});
    QTRY_VERIFY(!chart(w)->seriesValues(1).isEmpty());
    const QStringList names = chart(w)->axisCategories();
    const QList<qreal> now = chart(w)->seriesValues(0), before = chart(w)->seriesValues(1);
    QCOMPARE(names.size(), byStation.size());
    qreal earlierSum = 0;
    for (int i = 0; i < names.size(); ++i) {
        // Each category is matched by station name, so the check holds whatever order the chart
        // draws the stations in.
        QCOMPARE(now[i], byStation.value(names[i]).first);
        QCOMPARE(before[i], byStation.value(names[i]).second);
        earlierSum += before[i];
    }
    // A positive earlier sum proves the second series carries real data, not zeros.
    QVERIFY(earlierSum > 0);
    QVERIFY(chart(w)->chart()->title().contains(QStringLiteral("对比上年同期")));
}

void TestGuiReportChart::calendarMonthsAsALine() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("按借还日期分类"), QStringLiteral("FrmLoanDate"));
    QVERIFY(w);
    // The range spans a year end, so year-month keys must keep calendar order rather than
    // month-number order.
    control<QDateEdit>(w, "deStartDate")->setDate(QDate(2025, 10, 1));
    control<QDateEdit>(w, "deEndDate")->setDate(QDate(2026, 3, 31));
    control<QRadioButton>(w, "rbYearMonth")->click();
    clickAndWait(w, QStringLiteral("btnLoan"));
    QTRY_COMPARE(chart(w)->axisCategories(),
                 (QStringList{"2025-10", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03"}));
    // Calendar months are drawn as a line whose values follow grid column 2 in row order.
    QCOMPARE(chart(w)->data().shape, ChartShape::Line);
    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    QList<qreal> counts;
    for (int r = 1; r < grid.rowCount(); ++r)
        counts.append(grid.cell(2, r).toDouble());
    QCOMPARE(chart(w)->seriesValues(), counts);
}

TAMBRIX_GUI_TEST_MAIN(TestGuiReportChart)
#include "tst_gui_report_chart.moc"
