/*
 * Implements the grid as two layers: the cells written one by one live in a hash keyed by row
 * (high 32 bits) and column (low 32 bits), and the rest is read from the result block placed at
 * (m_blockCol, m_blockRow). A count of written cells per column lets a read skip the hash for a
 * column that has none. Resizing and setResultBlock keep both layers and that count consistent.
 * Every change goes through changed(), which turns into a single contentReset() while a
 * beginUpdate()/endUpdate() pair is open.
 */
#include "report/ResultGrid.h"

#include <algorithm>

// Both sizes are clamped to at least 1, and the widths and per-column counts get one entry per
// column.
ResultGrid::ResultGrid(int colCount, int rowCount, QObject* parent)
    : QObject(parent), m_cols(std::max(1, colCount)), m_rows(std::max(1, rowCount)),
      m_writtenPerCol(static_cast<size_t>(m_cols), 0),
      m_widths(static_cast<size_t>(m_cols), kDefaultColWidth) {}

void ResultGrid::recount() {
    m_writtenPerCol.assign(static_cast<size_t>(m_cols), 0);
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        // The column is the low half of the key, as key() builds it.
        const auto col = static_cast<size_t>(it.key() & 0xFFFFFFFFu);
        if (col < m_writtenPerCol.size())
            ++m_writtenPerCol[col];
    }
}

// Runs after m_cols or m_rows has already taken its new value. The block is cut by the same rule:
// a block at column 1 with 4 columns in a grid cut to 3 columns keeps min(4, 3 − 1) = 2.
void ResultGrid::clip() {
    for (auto it = m_written.begin(); it != m_written.end();) {
        const int col = static_cast<int>(it.key() & 0xFFFFFFFFu);
        const int row = static_cast<int>(it.key() >> 32);
        if (col >= m_cols || row >= m_rows)
            it = m_written.erase(it);
        else
            ++it;
    }
    recount();
    m_blockCols = std::max(0, std::min(m_blockCols, m_cols - m_blockCol));
    m_blockRows = std::max(0, std::min(m_blockRows, m_rows - m_blockRow));
}

void ResultGrid::setColCount(int cols) {
    cols = std::max(1, cols);
    if (cols == m_cols)
        return;
    const bool shrinking = cols < m_cols;
    m_cols = cols;
    // Growing needs no clip, since no cell can lie outside a larger grid.
    if (shrinking)
        clip(); // what is cut off stays off: new cells are empty
    m_widths.resize(static_cast<size_t>(cols), kDefaultColWidth);
    m_writtenPerCol.resize(static_cast<size_t>(cols), 0);
    changed(-1, -1);
}

void ResultGrid::setRowCount(int rows) {
    rows = std::max(1, rows);
    if (rows == m_rows)
        return;
    const bool shrinking = rows < m_rows;
    m_rows = rows;
    if (shrinking)
        clip();
    // A highlighted row that falls off the end becomes "none".
    if (m_currentRow >= m_rows)
        m_currentRow = -1;
    changed(-1, -1);
}

QString ResultGrid::cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return QString();
    // The hash is searched only when this column holds written cells, so a column filled purely
    // from the block costs no lookup.
    if (hasWritten(col)) {
        const auto it = m_written.constFind(key(col, row));
        if (it != m_written.cend())
            return it.value();
    }
    if (inBlock(col, row))
        return m_block.cell(row - m_blockRow, col - m_blockCol);
    return QString();
}

int ResultGrid::cellLength(int col, int row) const {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return 0;
    if (hasWritten(col)) {
        const auto it = m_written.constFind(key(col, row));
        if (it != m_written.cend())
            return static_cast<int>(it.value().size());
    }
    if (!inBlock(col, row))
        return 0;
    // UTF-16 units straight from the UTF-8: one per lead byte, two for a 4-byte sequence.
    int units = 0;
    for (char ch : m_block.cellUtf8(row - m_blockRow, col - m_blockCol)) {
        const auto b = static_cast<unsigned char>(ch);
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0;
    }
    return units;
}

void ResultGrid::setCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        return;
    // An empty text outside the block just drops the entry. Inside the block it is stored, so that
    // it hides the block's cell.
    if (text.isEmpty() && !inBlock(col, row)) {
        if (m_written.remove(key(col, row)))
            --m_writtenPerCol[static_cast<size_t>(col)];
    } else {
        auto it = m_written.find(key(col, row));
        if (it != m_written.end()) {
            it.value() = text;
        } else {
            m_written.insert(key(col, row), text);
            ++m_writtenPerCol[static_cast<size_t>(col)];
        }
    }
    changed(col, row);
}

void ResultGrid::setRowCells(int row, int firstCol, const QString* texts, int count) {
    // Texts past the right edge are ignored rather than wrapped.
    for (int i = 0; i < count && firstCol + i < m_cols; ++i)
        setCell(firstCol + i, row, texts[i]);
}

void ResultGrid::setResultBlock(const QueryResult& result, int firstCol, int firstRow) {
    if (firstCol < 0 || firstRow < 0)
        return;
    // The cells of the block shown until now that the new one does not cover keep their texts.
    const int newCols = std::max(0, std::min(result.fieldCount(), m_cols - firstCol));
    const int newRows = std::max(0, std::min(result.recordCount(), m_rows - firstRow));
    auto covered = [&](int col, int row) {
        return col >= firstCol && col < firstCol + newCols && row >= firstRow &&
               row < firstRow + newRows;
    };
    // Old block cells outside the new block move into the hash, so they survive the swap of
    // m_block. Cells already overridden by a written cell are skipped, and so are empty ones,
    // which read the same without an entry.
    for (int r = m_blockRow; r < m_blockRow + m_blockRows; ++r)
        for (int c = m_blockCol; c < m_blockCol + m_blockCols; ++c)
            if (!covered(c, r) && !m_written.contains(key(c, r))) {
                const QString text = m_block.cell(r - m_blockRow, c - m_blockCol);
                if (!text.isEmpty())
                    m_written.insert(key(c, r), text);
            }
    // Written cells inside the new block are dropped so the new result shows through.
    for (auto it = m_written.begin(); it != m_written.end();) {
        if (covered(static_cast<int>(it.key() & 0xFFFFFFFFu), static_cast<int>(it.key() >> 32)))
            it = m_written.erase(it);
        else
            ++it;
    }
    recount();
    m_block = result;
    m_blockCol = firstCol;
    m_blockRow = firstRow;
    m_blockCols = newCols;
    m_blockRows = newRows;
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
    // An unmatched endUpdate() is ignored, and the reset is sent only if some change happened
    // inside.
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
    // A column below 0 marks a change to the whole grid.
    if (col < 0)
        emit contentReset();
    else
        emit cellChanged(col, row);
}
