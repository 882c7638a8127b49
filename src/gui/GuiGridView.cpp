#include "gui/GuiGridView.h"

#include "report/ResultGrid.h"
#include "report/SGridHelper.h"

#include <QColor>
#include <QHeaderView>

namespace {
QColor fromBgr(quint32 v) {
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
} // namespace

GridModel::GridModel(ResultGrid* grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid) {
    connect(grid, &ResultGrid::contentReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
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
    return parent.isValid() ? 0 : m_grid->rowCount() - 1;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid->colCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_grid->cell(index.column(), index.row() + 1);
    if (role == Qt::BackgroundRole && m_grid->color() != 0)
        return fromBgr(m_grid->color());
    return QVariant();
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_grid->cell(section, 0);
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
    horizontalHeader()->setMinimumSectionSize(3);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    connect(grid, &ResultGrid::contentReset, this, [this] {
        applyStyle();
        applyWidths();
    });
    connect(grid, &ResultGrid::widthsChanged, this, [this] { applyWidths(); });
    connect(grid, &ResultGrid::currentRowChanged, this, [this](int row) {
        if (row < 1)
            return;
        selectRow(row - 1);
        scrollTo(m_model->index(row - 1, 0));
    });
    applyStyle();
    applyWidths();
}

void GridView::applyStyle() {
    if (m_grid->fixedColor() == 0)
        return;
    const QColor header = fromBgr(m_grid->fixedColor());
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: black; "
                       "border: 1px solid #8a7350; padding: 2px; }")
            .arg(header.name()));
}

void GridView::applyWidths() {
    for (int c = 0; c < m_grid->colCount(); ++c)
        setColumnWidth(c, m_grid->colWidth(c));
}
