#pragma once
// The result grid: a table of text cells with a header row 0, a pixel width per column, a
// name and the style values. No widgets: a window shows it through a table model.

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class ResultGrid : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultColWidth = 64;

    explicit ResultGrid(int colCount = 5, int rowCount = 5, QObject* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    int colCount() const { return m_cols; }
    int rowCount() const { return m_rows; }
    // Resizing keeps the cells that stay inside; new cells are empty. At least one of each.
    void setColCount(int cols);
    void setRowCount(int rows);

    const QString& cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // Writes count texts into a row from firstCol on (cut at the last column).
    void setRowCells(int row, int firstCol, const QString* texts, int count);
    // Row r as texts, column 0 first.
    QStringList rowTexts(int row) const;

    int colWidth(int col) const;
    void setColWidth(int col, int width);

    // Style values (StyleGrid): colours as 0xBBGGRR, options as the grid's flag set.
    quint32 fixedColor() const { return m_fixedColor; }
    quint32 color() const { return m_color; }
    quint32 options() const { return m_options; }
    void setStyle(quint32 fixedColor, quint32 color, quint32 options);

    // The highlighted row ("current row"); -1 for none.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);

    // Bulk updates: cell changes inside send one contentReset() at the end.
    void beginUpdate();
    void endUpdate();

signals:
    void contentReset();                // sizes or many cells changed
    void cellChanged(int col, int row); // one cell changed
    void widthsChanged();
    void currentRowChanged(int row);

private:
    void changed(int col, int row);

    QString m_name = QStringLiteral("sg");
    int m_cols;
    int m_rows;
    std::vector<QString> m_cells; // row-major
    std::vector<int> m_widths;
    quint32 m_fixedColor = 0;
    quint32 m_color = 0;
    quint32 m_options = 0;
    int m_currentRow = -1;
    int m_updateDepth = 0;
    bool m_dirty = false;
};
