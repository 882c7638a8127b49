#pragma once
// The result grid on screen: a QTableView over a ResultGrid through a table model that asks
// the grid only for the cells in view. Row 0 of the grid is the fixed header row.

#include "report/ReportRun.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>
#include <vector>

class QMenu;
class ResultGrid;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(ResultGrid* grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // What each column holds (from column 0; the others are text): counts and amounts are
    // right-aligned, and an amount is shown as the totals show it, "-1,234.50". The grid's
    // cells, which copies and exports read, stay as they are.
    void setColumnKinds(const std::vector<ColumnKind>& kinds);
    ColumnKind kind(int column) const;
    // The text a cell shows.
    QString displayText(int column, int row) const;
    // A tooltip for the header of any column whose header reads header.
    void setHeaderToolTip(const QString& header, const QString& toolTip);

private:
    ResultGrid* m_grid;
    std::vector<ColumnKind> m_kinds;
    QHash<QString, QString> m_headerTips;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    // Shows the grid (not owned; it outlives the view in every window). The view takes the
    // grid's name as its objectName ("sg").
    explicit GridView(ResultGrid* grid, QWidget* parent = nullptr);

    ResultGrid* grid() const { return m_grid; }
    GridModel* gridModel() const { return m_model; }
    // GridModel::setColumnKinds, with the widths the amounts need.
    void setColumnKinds(const std::vector<ColumnKind>& kinds);

    // The selected rows (the current row when none is selected), all columns, tab-separated,
    // one line per row, without the header row; also what Ctrl+C puts on the clipboard.
    QString selectedRowsText() const;
    void copySelection();
    // The right-click menu: "复制" and "导出Excel" (the window's own export button, enabled as
    // that button is). contextMenuAboutToShow lets a window add its own actions.
    QMenu* createContextMenu(QWidget* parent);

signals:
    void contextMenuAboutToShow(QMenu* menu);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyStyle();
    // Shows the grid's widths, except for the columns whose width the user has dragged: those
    // keep the user's width until the program sets a new width for that very column (an
    // auto-size after a run, a designed width). A width the program sets is never less than
    // the column's header and, for amounts, its widest amount as shown need.
    void applyWidths();
    int widthFloor(int column) const;
    void gridWidthsChanged();

    ResultGrid* m_grid;
    GridModel* m_model;
    QHash<int, int> m_userWidths;  // column -> width the user dragged
    std::vector<int> m_gridWidths; // the grid's widths as last shown
    bool m_applyingWidths = false;
    bool m_modelResetting = false;
};
