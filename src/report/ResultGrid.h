#pragma once
// The result grid: a table of text cells with a header row 0, a pixel width per column, a
// name and the style values. No widgets: a window shows it through a table model.
//
// The data rows of a report come straight from the query result it shows (setResultBlock):
// the grid keeps the result's compact texts and makes a QString only for a cell that is read.
// Cells written one by one (headers, rank numbers, batch outcomes) are kept apart and win
// over the block.

#include "db/QueryResult.h"

#include <QHash>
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

    QString cell(int col, int row) const;
    // The number of UTF-16 code units of a cell (its QString's size).
    int cellLength(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    // Writes count texts into row from firstCol on, cut at the grid's right edge.
    void setRowCells(int row, int firstCol, const QString* texts, int count);
    // The result's rows become the grid's cells from (firstCol, firstRow) on, cut at the
    // grid's edges; the result's current row does not matter. Cells written earlier inside
    // that block are replaced.
    void setResultBlock(const QueryResult& result, int firstCol, int firstRow);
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
    static quint64 key(int col, int row) {
        return (static_cast<quint64>(static_cast<quint32>(row)) << 32) | static_cast<quint32>(col);
    }
    bool inBlock(int col, int row) const {
        return col >= m_blockCol && col < m_blockCol + m_blockCols && row >= m_blockRow &&
               row < m_blockRow + m_blockRows;
    }
    // Keeps only the written cells inside the grid and cuts the block to it.
    void clip();
    void recount(); // m_writtenPerCol from m_written
    bool hasWritten(int col) const { return m_writtenPerCol[static_cast<size_t>(col)] > 0; }
    void changed(int col, int row);

    QString m_name = QStringLiteral("sg");
    int m_cols;
    int m_rows;
    QHash<quint64, QString> m_written; // cells written one by one, by key(col, row)
    std::vector<int> m_writtenPerCol;  // how many of them in each column
    QueryResult m_block;               // the result shown from (m_blockCol, m_blockRow)
    int m_blockCol = 0;
    int m_blockRow = 0;
    int m_blockCols = 0; // columns and rows of the block inside the grid
    int m_blockRows = 0;
    std::vector<int> m_widths;
    quint32 m_fixedColor = 0;
    quint32 m_color = 0;
    quint32 m_options = 0;
    int m_currentRow = -1;
    int m_updateDepth = 0;
    bool m_dirty = false;
};
