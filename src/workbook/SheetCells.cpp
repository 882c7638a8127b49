/*
 * Stores a sheet's cells as rows of cells. setCell appends to the last row in constant time and
 * marks a row, or the row list, unsorted when cells come out of order. finish() then sorts and
 * merges once, so that cell() can find rows and columns by a direct guess or a binary search.
 * Lookups rely on rows sorted by row and cells by column, so finish() must run before cell() is
 * used.
 */
#include "workbook/SheetCells.h"

#include <algorithm>

namespace {
// The shared empty text that cell() returns by reference for any cell that is not held.
const QString kNoText;
} // namespace

const SheetCells::Row* SheetCells::findRow(int row) const {
    if (m_rows.empty())
        return nullptr;
    // Rows are usually consecutive from the first one: try the direct place first.
    const qsizetype guess = static_cast<qsizetype>(row) - m_rows.front().row;
    if (guess >= 0 && guess < static_cast<qsizetype>(m_rows.size()) &&
        m_rows[static_cast<size_t>(guess)].row == row)
        return &m_rows[static_cast<size_t>(guess)];
    // Rows with gaps fall back to a binary search, which needs the rows sorted by row, as finish()
    // leaves them.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row& r, int value) { return r.row < value; });
    return it != m_rows.end() && it->row == row ? &*it : nullptr;
}

const QString& SheetCells::cell(int row, int col) const {
    if (col < 1)
        return kNoText;
    const Row* r = findRow(row);
    if (!r)
        return kNoText;
    const std::vector<Cell>& cells = r->cells;
    // A row filled from column A on holds column c at place c - 1.
    const size_t guess = static_cast<size_t>(col - 1);
    if (guess < cells.size() && cells[guess].col == col)
        return cells[guess].text;
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int value) { return c.col < value; });
    return it != cells.end() && it->col == col ? it->text : kNoText;
}

void SheetCells::setCell(int row, int col, QString text) {
    if (row < 1 || col < 1 || row > kWorkbookMaxRows || col > kWorkbookMaxCols)
        return;
    // A new Row starts whenever the row differs from the last one, so row 3 written again after
    // row 4 becomes a second piece of row 3 that finish() joins.
    if (m_rows.empty() || m_rows.back().row != row) {
        if (!m_rows.empty() && m_rows.back().row > row)
            m_sorted = false; // a row comes again, or out of order: finish() merges
        m_rows.push_back({row, {}, true});
    }
    Row& target = m_rows.back();
    // A column not above the last one, a repeat included, leaves this row for finish() to sort and
    // deduplicate.
    if (!target.cells.empty() && target.cells.back().col >= col)
        target.sorted = false;
    target.cells.push_back({col, std::move(text)});
    // Until finish() recounts it, this also counts cells written twice.
    ++m_cellCount;
    m_maxRow = std::max(m_maxRow, row);
    m_maxCol = std::max(m_maxCol, col);
}

void SheetCells::finish() {
    if (!m_sorted) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.row < b.row; });
        // The pieces of a row written more than once join, in the order they came.
        std::vector<Row> merged;
        merged.reserve(m_rows.size());
        for (Row& r : m_rows) {
            if (merged.empty() || merged.back().row != r.row) {
                merged.push_back(std::move(r));
                continue;
            }
            Row& into = merged.back();
            // The joined row stays sorted only if this piece was sorted and starts after the cells
            // already held.
            if (!r.sorted || (!r.cells.empty() && !into.cells.empty() &&
                              r.cells.front().col <= into.cells.back().col))
                into.sorted = false;
            for (Cell& c : r.cells)
                into.cells.push_back(std::move(c));
        }
        m_rows.swap(merged);
        m_sorted = true;
    }
    // Recounted after merging and dropping repeats, so cellCount() gives distinct cells.
    m_cellCount = 0;
    for (Row& r : m_rows) {
        if (!r.sorted) {
            // The stable sort keeps the cells of one column in the order written, so the last of
            // each run is the latest; the loop below keeps only that one.
            std::stable_sort(r.cells.begin(), r.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.col < b.col; });
            // Of cells written twice, the later one holds.
            size_t kept = 0;
            for (size_t i = 0; i < r.cells.size(); ++i) {
                if (i + 1 < r.cells.size() && r.cells[i + 1].col == r.cells[i].col)
                    continue;
                if (kept != i)
                    r.cells[kept] = std::move(r.cells[i]);
                ++kept;
            }
            r.cells.resize(kept);
            r.sorted = true;
        }
        m_cellCount += static_cast<qint64>(r.cells.size());
    }
}

QString NotWorksheetNote(const QString& activeSheet, const QString& readSheet) {
    return QStringLiteral(
               "工作簿打开时显示的“%1”不是工作表（可能是图表），已读取第一张工作表“%2”。")
        .arg(activeSheet, readSheet);
}
