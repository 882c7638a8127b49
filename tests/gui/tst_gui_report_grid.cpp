// The grid on screen: a million-cell result is shown through a model that is asked only for
// the cells in view, also after scrolling to the end; headers, widths and style come from the
// grid.

#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

namespace {
// Counts what the view asks of the model.
class CountingModel : public GridModel {
public:
    using GridModel::GridModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            ++calls;
            maxRow = std::max(maxRow, index.row());
            minRow = std::min(minRow, index.row());
        }
        return GridModel::data(index, role);
    }
    void reset() const {
        calls = 0;
        maxRow = -1;
        minRow = INT_MAX;
    }
    mutable int calls = 0;
    mutable int maxRow = -1;
    mutable int minRow = INT_MAX;
};

constexpr int kRows = 200000; // × 5 columns = one million cells
constexpr int kCols = 5;
} // namespace

class TestGuiReportGrid : public QObject {
    Q_OBJECT
private slots:
    void millionCellsAskOnlyForWhatIsInView();
    void headersWidthsAndStyle();
};

void TestGuiReportGrid::millionCellsAskOnlyForWhatIsInView() {
    ResultGrid grid(kCols, 2);
    StyleGrid(grid);
    grid.beginUpdate();
    grid.setRowCount(kRows + 1);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            grid.setCell(c, r, QStringLiteral("%1/%2").arg(r).arg(c));
    grid.endUpdate();

    GridView view(&grid);
    CountingModel model(&grid);
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.model()->rowCount(), kRows);

    model.reset();
    view.viewport()->repaint();
    const int visibleRows = view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
    QVERIFY(model.calls > 0);
    QVERIFY2(model.calls <= (visibleRows + 2) * kCols * 2,
             qPrintable(QString::number(model.calls)));
    QVERIFY(model.maxRow <= visibleRows + 1);

    // To the end: again only the rows in view, the last one among them.
    model.reset();
    view.scrollToBottom();
    view.viewport()->repaint();
    QVERIFY2(model.calls <= (visibleRows + 2) * kCols * 2,
             qPrintable(QString::number(model.calls)));
    QCOMPARE(model.maxRow, kRows - 1);
    QVERIFY(model.minRow >= kRows - visibleRows - 2);
    const QModelIndex last = view.indexAt(QPoint(5, view.viewport()->height() - 3));
    QCOMPARE(last.data().toString(), QStringLiteral("%1/0").arg(kRows));
}

void TestGuiReportGrid::headersWidthsAndStyle() {
    ResultGrid grid(3, 2);
    grid.setCell(0, 0, QStringLiteral("排名"));
    grid.setCell(1, 0, QStringLiteral("部门名称"));
    StyleGrid(grid);
    GridView view(&grid);
    QCOMPARE(view.objectName(), QStringLiteral("sg"));
    QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("部门名称"));
    grid.setColWidth(1, 480);
    QCOMPARE(view.columnWidth(1), 480);
    // Whole-row selection, no editing, columns resized by the user only.
    QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
    QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(view.model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
             QColor(226, 208, 173));
}

QTEST_MAIN(TestGuiReportGrid)
#include "tst_gui_report_grid.moc"
