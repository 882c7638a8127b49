#pragma once
// An open query: a statement executed on its own connection with its whole result fetched.
// Fields in select-list order, every value as text (NULL reads as empty text), a current row.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QueryResult {
public:
    QueryResult() = default;
    // cells holds the rows one after the other, fieldNames.size() values a row.
    QueryResult(QStringList fieldNames, std::vector<QString> cells);
    // An empty result with these fields; the backends add the rows cell by cell.
    explicit QueryResult(QStringList fieldNames);

    // ---- filling (backends) ----
    // Adds the next cell, row after row; a row is complete after fieldCount() cells.
    void appendCell(QString text);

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
    QString cell(int row, int field) const {
        return m_cells[static_cast<size_t>(row) * m_fieldNames.size() + field];
    }

    // The fieldCount() values of a row, one after the other (for copying whole rows).
    const QString* rowCells(int row) const {
        return m_cells.data() + static_cast<size_t>(row) * m_fieldNames.size();
    }

private:
    QStringList m_fieldNames;
    std::vector<QString> m_cells;
    int m_rows = 0;
    int m_pos = 0;
};

using QueryPtr = std::unique_ptr<QueryResult>;
