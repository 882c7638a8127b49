/*
 * Shows a ResultGrid in a QTableView. GridModel maps grid row r (r ≥ 1) to model row r−1, serves
 * grid row 0 as the horizontal header, and turns the grid's reset and cell-change signals into
 * model notifications. GridView makes the table read-only, selects whole rows in one contiguous
 * block, and colours the header from the grid's fixed colour. It shows each column at the grid's
 * width, raised to a floor, unless the user dragged that column; a dragged width holds until the
 * grid changes that column's width. Ctrl+C and the context menu copy the selected rows as
 * tab-separated text, and the menu also forwards to the enclosing window's export button.
 */
#include "gui/GuiGridView.h"

#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {
// Reads v as blue-green-red packed: the low byte is red, the next green, the third blue. For
// example, 0x0000FF gives red 255, green 0, blue 0.
QColor fromBgr(quint32 v) {
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// The export button of the window that shows the grid: "btnExport" in the report windows,
// "btnExportToExcel" in the batch windows.
// The export button of the window the view stands in: the nearest enclosing widget that has
// one (the view may sit in a tab or a splitter of its window).
QPushButton* exportButtonOf(const QWidget* view) {
    // Walks outward from the parent and tries "btnExport" first at each level. findChild searches
    // all descendants, so the button may sit anywhere under the ancestor that has it. Returns
    // nullptr when no ancestor holds either name.
    for (const QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        for (const char* name : {"btnExport", "btnExportToExcel"})
            if (auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name)))
                return b;
    return nullptr;
}
} // namespace

GridModel::GridModel(ResultGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid) {
    // The grid's data has already changed, and the model keeps no copy of rows, so an empty
    // begin/end pair is enough to make views re-ask counts and cells.
    connect(grid, &ResultGrid::contentReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // Grid row 0 is the header, so a change there refreshes the header section. Other rows move up
    // by one: grid cell (col 2, row 5) is model index (row 4, col 2).
    connect(grid, &ResultGrid::cellChanged, this, [this](int col, int row) {
        if (row == 0) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex i = index(row - 1, col);
            emit dataChanged(i, i, {Qt::DisplayRole});
        }
    });
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // One less than the grid's rows, because grid row 0 is the header. The table is flat, so a
    // valid parent has no children.
    return parent.isValid() ? 0 : m_grid->rowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid->colCount();
}

// Resets the model so that views re-ask the alignment and display text of every cell under the new
// kinds.
void GridModel::setColumnKinds(const std::vector<ColumnKind>& kinds) {
    beginResetModel();
    m_kinds = kinds;
    endResetModel();
}

// A negative column, or one past the end of the list, counts as Text. A shorter kinds list
// therefore leaves the remaining columns left-aligned and unformatted.
ColumnKind GridModel::kind(int column) const {
    return column >= 0 && column < static_cast<int>(m_kinds.size())
               ? m_kinds[static_cast<size_t>(column)]
               : ColumnKind::Text;
}

// Uses grid row numbering. Header cells and non-Amount cells come back raw. An Amount cell is
// trimmed and parsed in the C locale (dot decimal, no grouping), and only a finite number is
// reformatted; empty or non-numeric text is returned as it is.
QString GridModel::displayText(int column, int row) const {
    const QString text = m_grid->cell(column, row);
    if (row < 1 || kind(column) != ColumnKind::Amount)
        return text;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? FormatAmount(value) : text;
}

// Keyed by header text, not by column number. Setting the same header again replaces its tip.
void GridModel::setHeaderToolTip(const QString& header, const QString& toolTip) {
    m_headerTips.insert(header, toolTip);
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    // The tooltip repeats the shown text, so a value clipped by a narrow column can still be read
    // in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return displayText(index.column(), index.row() + 1);
    if (role == Qt::TextAlignmentRole && kind(index.column()) != ColumnKind::Text)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // A colour of 0 means no background; any other value fills every cell with it.
    if (role == Qt::BackgroundRole && m_grid->color() != 0)
        return fromBgr(m_grid->color());
    return QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_grid->cell(section, 0);
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
        const QString tip = m_headerTips.value(m_grid->cell(section, 0));
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    // Returns no row numbers here, on top of the vertical header being hidden.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

GridView::GridView(ResultGrid* grid, QWidget* parent)
    : QTableView(parent), m_grid(grid), m_model(new GridModel(grid, this)) {
    setObjectName(grid->name());
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed); // no row sizing
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // Lets the user shrink a column to almost nothing.
    horizontalHeader()->setMinimumSectionSize(3);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // GridModel's constructor connects to contentReset first, so the model has already reset
    // before the style and widths are applied again here.
    connect(grid, &ResultGrid::contentReset, this, [this] {
        applyStyle();
        applyWidths();
    });
    connect(grid, &ResultGrid::widthsChanged, this, [this] { gridWidthsChanged(); });
    // sectionResized also fires for widths the program sets. The two flags keep applyWidths and
    // model resets from being recorded as user drags.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int width) {
                if (!m_applyingWidths && !m_modelResetting)
                    m_userWidths.insert(col, width);
            });
    // A reset of the model lays out fresh sections; those sizes are not the user's.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_modelResetting = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_modelResetting = false; });
    // Grid rows count from 1, so row 0 or below is ignored; any other row is selected one row up
    // in the model.
    connect(grid, &ResultGrid::currentRowChanged, this, [this](int row) {
        if (row < 1)
            return;
        selectRow(row - 1);
        scrollTo(m_model->index(row - 1, 0));
    });
    applyStyle();
    applyWidths();
}

void GridView::setColumnKinds(const std::vector<ColumnKind>& kinds) {
    m_model->setColumnKinds(kinds);
    // Widths are applied again because the floor of an Amount column depends on the kinds.
    applyWidths();
}

void GridView::applyStyle() {
    // With a fixed colour of 0 the header keeps its style sheet, whether that is the default or
    // one set by an earlier call.
    if (m_grid->fixedColor() == 0)
        return;
    const QColor header = fromBgr(m_grid->fixedColor());
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: black; "
                       "border: 1px solid #8a7350; padding: 2px; }")
            .arg(header.name()));
}

void GridView::applyWidths() {
    // The flag is raised around the loop so that sectionResized skips these changes. m_gridWidths
    // records the grid's widths so that gridWidthsChanged can tell which columns the grid changed.
    // A user width wins; otherwise the width is max(grid, floor), e.g. grid 40 and floor 72 give
    // 72.
    m_applyingWidths = true;
    m_gridWidths.resize(static_cast<size_t>(m_grid->colCount()));
    for (int c = 0; c < m_grid->colCount(); ++c) {
        m_gridWidths[static_cast<size_t>(c)] = m_grid->colWidth(c);
        setColumnWidth(c, m_userWidths.value(c, std::max(m_grid->colWidth(c), widthFloor(c))));
    }
    m_applyingWidths = false;
}

int GridView::widthFloor(int column) const {
    // The floor is the header's size hint when the header text is non-empty. For amounts it is
    // also the longest formatted amount plus focus-frame margins on both sides plus 2. Every data
    // row is scanned on each call.
    int floor = m_grid->cell(column, 0).isEmpty() ? 0 : horizontalHeader()->sectionSizeHint(column);
    if (m_model->kind(column) == ColumnKind::Amount) {
        // The amount with the most characters as shown, as the grid's own widths are found.
        QString longest;
        for (int r = 1; r < m_grid->rowCount(); ++r) {
            const QString text = m_model->displayText(column, r);
            if (text.size() > longest.size())
                longest = text;
        }
        const int margin =
            2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        floor = std::max(floor, fontMetrics().horizontalAdvance(longest) + margin + 2);
    }
    return floor;
}

void GridView::gridWidthsChanged() {
    // Drops a user width only for a column whose grid width differs from the one last applied, or
    // that is new since then. If the user dragged column 3 and the grid changes column 5, column 3
    // keeps the dragged width and column 5 takes the grid's.
    for (int c = 0; c < m_grid->colCount(); ++c) {
        const size_t i = static_cast<size_t>(c);
        if (i >= m_gridWidths.size() || m_gridWidths[i] != m_grid->colWidth(c))
            m_userWidths.remove(c);
    }
    applyWidths();
}

QString GridView::selectedRowsText() const {
    // Falls back to the current row when no row is fully selected. Rows are sorted so the text
    // follows table order, not click order. Model row r is grid row r+1. Rows past the grid's end
    // are skipped, and an empty string means nothing to copy.
    QList<int> rows;
    if (selectionModel()) {
        for (const QModelIndex& i : selectionModel()->selectedRows())
            rows.append(i.row());
    }
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int r : rows) {
        if (r + 1 < m_grid->rowCount())
            lines.append(m_grid->rowTexts(r + 1).join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

void GridView::copySelection() {
    const QString text = selectedRowsText();
    // An empty result leaves the clipboard unchanged.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

QMenu* GridView::createContextMenu(QWidget* parent) {
    // The caller's parent owns the menu. Copy is enabled only when there is at least one data row
    // and either a selection or a current index. The export action is disabled when no button is
    // found or the button is disabled. Triggering it clicks that button, so the window's own
    // handler runs.
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("gridMenu"));
    QAction* copy = menu->addAction(QStringLiteral("复制"), this, &GridView::copySelection);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_grid->rowCount() > 1 &&
                     (selectionModel()->hasSelection() || currentIndex().isValid()));
    QPushButton* exportButton = exportButtonOf(this);
    QAction* exportAction = menu->addAction(QStringLiteral("导出Excel"));
    exportAction->setObjectName(QStringLiteral("actExport"));
    exportAction->setEnabled(exportButton && exportButton->isEnabled());
    if (exportButton)
        connect(exportAction, &QAction::triggered, exportButton, &QPushButton::click);
    // What the window added to the view (导出PDF …) follows.
    menu->addActions(actions());
    emit contextMenuAboutToShow(menu);
    return menu;
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // Ctrl+C copies the whole selected rows and does not reach QTableView.
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
    // The row under the pointer becomes the selection unless it is already part of it.
    const QModelIndex at = indexAt(event->pos());
    if (at.isValid() && !selectionModel()->isRowSelected(at.row(), QModelIndex()))
        selectRow(at.row());
    QMenu* menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
