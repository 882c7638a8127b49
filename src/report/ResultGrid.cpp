#include "report/ResultGrid.h"

#include <algorithm>

namespace {
const QString kEmpty;
}

ResultGrid::ResultGrid(int colCount, int rowCount, QObject* parent)
    : QObject(parent), m_cols(std::max(1, colCount)), m_rows(std::max(1, rowCount)),
      m_cells(static_cast<size_t>(m_cols) * m_rows),
      m_widths(static_cast<size_t>(m_cols), kDefaultColWidth) {}

void ResultGrid::setColCount(int cols) {
    cols = std::max(1, cols);
    if (cols == m_cols)
        return;
    std::vector<QString> cells(static_cast<size_t>(cols) * m_rows);
    const int keep = std::min(cols, m_cols);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < keep; ++c)
            cells[static_cast<size_t>(r) * cols + c] =
                std::move(m_cells[static_cast<size_t>(r) * m_cols + c]);
    m_cells.swap(cells);
    m_cols = cols;
    m_widths.resize(static_cast<size_t>(cols), kDefaultColWidth);
    changed(-1, -1);
}

void ResultGrid::setRowCount(int rows) {
    rows = std::max(1, rows);
    if (rows == m_rows)
        return;
    m_cells.resize(static_cast<size_t>(m_cols) * rows);
    m_rows = rows;
    if (m_currentRow >= m_rows)
        m_currentRow = -1;
    changed(-1, -1);
}

const QString& ResultGrid::cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return kEmpty;
    return m_cells[static_cast<size_t>(row) * m_cols + col];
}

void ResultGrid::setCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return;
    m_cells[static_cast<size_t>(row) * m_cols + col] = text;
    changed(col, row);
}

void ResultGrid::setRowCells(int row, int firstCol, const QString* texts, int count) {
    if (row < 0 || row >= m_rows || firstCol < 0)
        return;
    const int n = std::min(count, m_cols - firstCol);
    if (n <= 0)
        return;
    std::copy(texts, texts + n, m_cells.begin() + static_cast<ptrdiff_t>(row) * m_cols + firstCol);
    changed(-1, -1);
}

QStringList ResultGrid::rowTexts(int row) const {
    QStringList out;
    out.reserve(m_cols);
    for (int c = 0; c < m_cols; ++c)
        out.append(cell(c, row));
    return out;
}

int ResultGrid::colWidth(int col) const {
    return col >= 0 && col < m_cols ? m_widths[static_cast<size_t>(col)] : kDefaultColWidth;
}

void ResultGrid::setColWidth(int col, int width) {
    if (col < 0 || col >= m_cols)
        return;
    m_widths[static_cast<size_t>(col)] = width;
    emit widthsChanged();
}

void ResultGrid::setStyle(quint32 fixedColor, quint32 color, quint32 options) {
    m_fixedColor = fixedColor;
    m_color = color;
    m_options = options;
    changed(-1, -1);
}

void ResultGrid::setCurrentRow(int row) {
    m_currentRow = row >= 0 && row < m_rows ? row : -1;
    emit currentRowChanged(m_currentRow);
}

void ResultGrid::beginUpdate() {
    ++m_updateDepth;
}

void ResultGrid::endUpdate() {
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_dirty) {
        m_dirty = false;
        emit contentReset();
    }
}

void ResultGrid::changed(int col, int row) {
    if (m_updateDepth > 0) {
        m_dirty = true;
        return;
    }
    if (col < 0)
        emit contentReset();
    else
        emit cellChanged(col, row);
}
