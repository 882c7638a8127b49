#include "db/QueryResult.h"

#include "core/Errors.h"

QueryResult::QueryResult(QStringList fieldNames, std::vector<QString> cells)
    : m_fieldNames(std::move(fieldNames)), m_cells(std::move(cells)) {
    m_rows = m_fieldNames.isEmpty() ? 0 : static_cast<int>(m_cells.size() / m_fieldNames.size());
}

QueryResult::QueryResult(QStringList fieldNames) : m_fieldNames(std::move(fieldNames)) {}

void QueryResult::appendCell(QString text) {
    m_cells.push_back(std::move(text));
    if (!m_fieldNames.isEmpty() && m_cells.size() % static_cast<size_t>(m_fieldNames.size()) == 0)
        ++m_rows;
}

int QueryResult::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fieldNames.size(); ++i)
        if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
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
