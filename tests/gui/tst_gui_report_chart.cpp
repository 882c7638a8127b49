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
    QMap<int, qreal> counts;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (!grid.cell(1, r).isEmpty())
            counts[grid.cell(1, r).toInt()] += grid.cell(2, r).toDouble();
    return counts;
}

// The file name 导出Excel offers when no spreadsheet program opens the workbook.
QString suggestedExportName(QWidget* window) {
    QString suggested;
    SetWorkbookOpener([](const QString&) { return false; });
    SetSaveAsChooser([&suggested](QWidget*, const QString& s) {
        suggested = s;
        return QString();
    });
    window->findChild<QPushButton*>(QStringLiteral("btnExport"))->click();
    SetSaveAsChooser(nullptr);
    SetWorkbookOpener([](const QString&) { return true; });
    return QFileInfo(suggested).fileName();
}

ReportChartView* chart(QWidget* window) {
    return window->findChild<ReportChartView*>(QStringLiteral("chartView"));
}
} // namespace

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
};

void TestGuiReportChart::keysInTheirOrder_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("weekday") << "rbWeek" << QList<int>{1, 2, 3, 4, 5, 6, 7}
                             << QStringList{"日", "一", "二", "三", "四", "五", "六"};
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
    QCOMPARE(tabs->currentIndex(), 0); // the grid stays the view shown
    control<QRadioButton>(w, radio)->click();
    clickAndWait(w, QStringLiteral("btnLoan"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));

    const ResultGrid& grid = *control<GridView>(w, "sg")->grid();
    QVERIFY(grid.rowCount() > 3);
    const QMap<int, qreal> counts = countsByKey(grid);
    QList<qreal> expected;
    for (int k : keys)
        expected.append(counts.value(k, 0));
    QTRY_COMPARE(chart->seriesValues(), expected);
    QCOMPARE(chart->axisCategories(), labels);
    QVERIFY(tabs->isTabEnabled(1));
    QVERIFY(chart->chart()->title().contains(QStringLiteral("按借还日期分类")));
    QVERIFY(chart->chart()->title().contains(
        control<QDateEdit>(w, "deStartDate")->date().toString(QStringLiteral("yyyy-MM-dd"))));
}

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
    QTRY_VERIFY(!chart(w)->seriesValues().isEmpty());
    // A period without loans: the next run empties the chart.
    control<QDateEdit>(w, "deStartDate")->setDate(QDate(1990, 1, 1));
    control<QDateEdit>(w, "deEndDate")->setDate(QDate(1990, 1, 31));
    clickAndWait(w, QStringLiteral("btnLoan"));
    QTRY_VERIFY(chart(w)->seriesValues().isEmpty());
    QVERIFY(chart(w)->data().isEmpty());
}

void TestGuiReportChart::listHasNoChart() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QWidget* w = open(QStringLiteral("借还历史记录"), QStringLiteral("FrmLoanHistory"));
    QVERIFY(w);
    clickAndWait(w, QStringLiteral("btnLoan"));
    QTest::qWait(50);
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
    QAction* pdf = view->findChild<QAction*>(QStringLiteral("actExportPdf"));
    QVERIFY(pdf && view->actions().contains(pdf));
    QCOMPARE(pdf->text(), QStringLiteral("导出PDF"));
    std::unique_ptr<QMenu> menu(view->createContextMenu(view));
    QVERIFY(menu->actions().contains(pdf));
    const QString path = demo.dir.filePath(QStringLiteral("stations.pdf"));
    static_cast<ReportWindow*>(w)->exportPdf(path);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QVERIFY(text.contains(QStringLiteral("按借还站点分类")));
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
    const QString period = start->date().toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(" 至 ") +
                           end->date().toString(QStringLiteral("yyyy-MM-dd"));
    control<QRadioButton>(w, "rbWeek")->click();
    clickAndWait(w, QStringLiteral("btnRetu"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    control<QRadioButton>(w, "rbMonth")->click();
    start->setDate(start->date().addYears(-1));

    // the chart follows the grid once the events are processed
    QTRY_VERIFY(chart(w)->chart()->title().contains(QStringLiteral("按借还日期分类 还书 按星期")));
    QVERIFY(chart(w)->chart()->title().contains(period));

    const QString suggested = suggestedExportName(w);
    QString expected =
        QStringLiteral("按借还日期分类_还书_按星期_") + period + QStringLiteral(".xlsx");
    expected.replace(QStringLiteral(" 至 "), QStringLiteral("至"));
    QCOMPARE(suggested, expected);
}

void TestGuiReportChart::presentStateTitledWithTheMomentAndTheType() {
    // The books out now of one reader type: the window's date range plays no part, so chart
    // and file name say "截至" the moment of the run, and name the reader type chosen.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    SetCurrentDateTime(QDateTime(DemoFixture::today(), QTime(9, 5)));
    QWidget* w = open(QStringLiteral("按部门分类"), QStringLiteral("FrmLoanDepartment"));
    QVERIFY(w);
    auto* rank = control<QComboBox>(w, "cbRank");
    QTRY_VERIFY(rank->count() > 1);
    rank->setCurrentIndex(0);
    const QString type = rank->currentText().section('#', 1, -1);
    clickAndWait(w, QStringLiteral("btnNotReturn"));
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
    const QString moment = QStringLiteral("截至 2026-06-15 09:05");
    QTRY_VERIFY(
        chart(w)->chart()->title().contains(QStringLiteral("按部门分类 未还 读者类型 ") + type));
    QVERIFY(chart(w)->chart()->title().contains(moment));
    QVERIFY(!chart(w)->chart()->title().contains(QStringLiteral(" 至 ")));

    const QString suggested = suggestedExportName(w);
    QCOMPARE(suggested, QStringLiteral("按部门分类_未还_读者类型_") + type +
                            QStringLiteral("_截至2026-06-15_09-05.xlsx"));
}

TAMBRIX_GUI_TEST_MAIN(TestGuiReportChart)
#include "tst_gui_report_chart.moc"
