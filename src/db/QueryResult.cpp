/*
 * Stores a query result column by column for a large number of rows. Each column appends its
 * cells' UTF-8 text into blocks of at least 1 MiB and records a cumulative end offset per row.
 * Cells come in row order and m_nextField cycles through the fields; a row counts once its last
 * field is added. cellUtf8() finds a cell from two end offsets and a binary search over the
 * blocks' start offsets; value() reads the row at m_pos.
 */
#include "db/QueryResult.h"

#include "core/Errors.h"

#include <algorithm>
#include <limits>

QueryResult::QueryResult(QStringList fieldNames, const std::vector<QString>& cells)
    : QueryResult(std::move(fieldNames)) {
    // With no fields nothing is appended, because nextColumn() would throw.
    if (m_fieldNames.isEmpty())
        return;
    // Only whole rows are kept. Example: 3 fields and 7 cells keep 6 cells, which make 2 rows.
    const size_t whole = cells.size() - cells.size() % static_cast<size_t>(m_fieldNames.size());
    for (size_t i = 0; i < whole; ++i)
        appendCell(cells[i]);
}

QueryResult::QueryResult(QStringList fieldNames)
    : m_fieldNames(std::move(fieldNames)), m_columns(static_cast<size_t>(m_fieldNames.size())) {}

QueryResult::Column& QueryResult::nextColumn() {
    if (m_columns.empty())
        throw EDatabaseError(QStringLiteral("The result has no fields"));
    return m_columns[static_cast<size_t>(m_nextField)];
}

void QueryResult::appendCell(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    appendCellUtf8(utf8.constData(), utf8.size());
}

namespace {
// The size of a column's text blocks (a longer cell gets a block of its own size).
constexpr qsizetype kBlockBytes = 1 << 20;
} // namespace

void QueryResult::appendCellUtf8(const char* text, qsizetype size) {
    Column& column = nextColumn();
    if (size > 0) {
        // Offsets are quint32, so a column holds at most 4 GB of text; the sum is checked in 64
        // bits so that it cannot wrap.
        if (static_cast<quint64>(column.size) + static_cast<quint64>(size) >
            std::numeric_limits<quint32>::max())
            throw EDatabaseError(QStringLiteral("The result is too large: a column holds more "
                                                "than 4 GB of text"));
        // A new block starts when the cell does not fit in the last block's reserved capacity.
        // Blocks never reallocate and a cell never spans two blocks; a 3 MiB cell gets a 3 MiB
        // block.
        if (column.blocks.empty() ||
            column.blocks.back().size() + size > column.blocks.back().capacity()) {
            QByteArray block;
            block.reserve(std::max(kBlockBytes, size));
            column.blocks.push_back(std::move(block));
            column.blockStart.push_back(column.size);
        }
        column.blocks.back().append(text, size);
        column.size += static_cast<quint32>(size);
    }
    // An empty cell still records an end offset, equal to the previous one, so each row keeps an
    // entry.
    column.end.append(column.size);
    // Example with 2 fields: the second cell completes the row, which resets the field to 0 and
    // raises m_rows.
    if (++m_nextField == fieldCount()) {
        m_nextField = 0;
        ++m_rows;
    }
}

void QueryResult::begin(const QStringList& fieldNames) {
    *this = QueryResult(fieldNames);
}

void QueryResult::row(const QByteArrayView* cells) {
    // Expects exactly fieldCount() views, one per field.
    for (int f = 0; f < fieldCount(); ++f)
        appendCellUtf8(cells[f].data(), cells[f].size());
}

int QueryResult::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QByteArrayView QueryResult::cellUtf8(int row, int field) const {
    if (row < 0 || row >= m_rows || field < 0 || field >= fieldCount())
        return QByteArrayView();
    const Column& column = m_columns[static_cast<size_t>(field)];
    // A cell runs from the previous row's end offset to its own; row 0 starts at 0.
    const quint32 begin = row == 0 ? 0 : column.end[row - 1];
    const quint32 end = column.end[row];
    if (end == begin)
        return QByteArrayView();
    // The block holding the cell: the last one starting at or before it.
    const auto it = std::upper_bound(column.blockStart.begin(), column.blockStart.end(), begin);
    const size_t block = static_cast<size_t>(it - column.blockStart.begin()) - 1;
    return QByteArrayView(column.blocks[block].constData() + (begin - column.blockStart[block]),
                          end - begin);
}

QString QueryResult::cell(int row, int field) const {
    const QByteArrayView bytes = cellUtf8(row, field);
    // An empty cell comes back as a null QString.
    return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
}

QString QueryResult::value(int field) const {
    if (eof())
        throw EDatabaseError(QStringLiteral("Either BOF or EOF is True, or the current record "
                                            "has been deleted."));
    if (field < 0 || field >= fieldCount())
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(field));
    return cell(m_pos, field);
}

QString QueryResult::value(const QString& fieldName) const {
    const int i = fieldIndex(fieldName);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
    return value(i);
}

qint64 QueryResult::storeBytes() const {
    // Counts reserved capacity, not the bytes in use, so the figure includes each block's unused
    // room.
    qint64 bytes = 0;
    for (const Column& c : m_columns) {
        for (const QByteArray& block : c.blocks)
            bytes += block.capacity();
        bytes += c.end.capacity() * qint64(sizeof(quint32)) +
                 qint64(c.blockStart.capacity() * sizeof(quint32));
    }
    return bytes;
}
