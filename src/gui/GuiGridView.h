#pragma once
// The result grid on screen: a QTableView over a ResultGrid through a table model that asks
// the grid only for the cells in view. Row 0 of the grid is the fixed header row.

#include <QAbstractTableModel>
#include <QTableView>

class ResultGrid;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(ResultGrid* grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ResultGrid* m_grid;
};

class GridView : public QTableView {
    Q_OBJECT
public:
    // Shows the grid (not owned; it outlives the view in every window). The view takes the
    // grid's name as its objectName ("sg").
    explicit GridView(ResultGrid* grid, QWidget* parent = nullptr);

    ResultGrid* grid() const { return m_grid; }

private:
    void applyStyle();
    void applyWidths();

    ResultGrid* m_grid;
    GridModel* m_model;
};
