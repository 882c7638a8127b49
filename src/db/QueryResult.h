#pragma once
// An open query: a statement executed with its whole result fetched. Fields in select-list
// order, every value as text (NULL reads as empty text), a current row.
//
// The texts are kept compactly: per column, the UTF-8 bytes of all its cells one after the
// other in blocks, and where each cell ends. A QString is made only when a cell is read.
// Copies share the blocks (a grid keeps a copy of the result it shows at no cost). A backend
// fills it as a RowSink.

#include "db/RowSink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QueryResult : public RowSink {
public:
    QueryResult() = default;
    // cells holds the rows one after the other, fieldNames.size() values a row.
    QueryResult(QStringList fieldNames, const std::vector<QString>& cells);
    // An empty result with these fields; the backends add the rows cell by cell.
    explicit QueryResult(QStringList fieldNames);

    // ---- filling (backends) ----
    // Adds the next cell, row after row; a row is complete after fieldCount() cells.
    void appendCell(const QString& text);
    // The same from UTF-8 bytes (size bytes; text may be null for an empty cell).
    void appendCellUtf8(const char* text, qsizetype size);

    // ---- as a sink: begin() starts afresh with these fields, row() adds a row ----
    void begin(const QStringList& fieldNames) override;
    void row(const QByteArrayView* cells) override;

    int recordCount() const { return m_rows; }
    int fieldCount() const { return static_cast<int>(m_fieldNames.size()); }
    const QStringList& fieldNames() const { return m_fieldNames; }
    // Index of the field with that name (case-insensitive), or -1.
    int fieldIndex(const QString& name) const;

    bool eof() const { return m_pos >= m_rows; }
    void first() { m_pos = 0; }
    void next() {
        if (m_pos < m_rows)
            ++m_pos;
    }
    int position() const { return m_pos; }

    // The current row's value; throws EDatabaseError at end of data or for a bad index.
    QString value(int field) const;
    // Throws EDatabaseError "Field 'NAME' not found" for a name the result lacks.
    QString value(const QString& fieldName) const;
    // Any row's value, without moving.
    QString cell(int row, int field) const;
    // The UTF-8 bytes of a cell, valid while the result lives (no QString made).
    QByteArrayView cellUtf8(int row, int field) const;

    // Bytes held for the texts and their offsets (for the benchmarks).
    qint64 storeBytes() const;

private:
    // A column's cells, UTF-8, one after the other in fixed-size blocks (no block is ever
    // moved or grown: filling never copies what is there). Offsets count through the blocks
    // as if they were one; a cell never spans two blocks.
    struct Column {
        std::vector<QByteArray> blocks;
        std::vector<quint32> blockStart; // offset of each block's first byte
        QList<quint32> end;              // end[r]: offset after cell r
        quint32 size = 0;                // offset after the last cell
    };
    Column& nextColumn();

    QStringList m_fieldNames;
    std::vector<Column> m_columns;
    int m_rows = 0;
    int m_pos = 0;
    int m_nextField = 0; // the field of the next appended cell
};

using QueryPtr = std::unique_ptr<QueryResult>;
