#pragma once
// The bounds of reading one workbook, and how a read is refused.

#include <QString>

// The path as the user writes it, for messages.
QString WorkbookDisplayPath(const QString& path);

// Refuses the workbook at path as damaged, saying why (EWorkbookError).
[[noreturn]] void WorkbookDamaged(const QString& path, const QString& why);

// The cost of one cell held (its place in the row and its text's header) and of one place of
// the laid-out table, in bytes.
constexpr qint64 kCellCost = 48;
constexpr qint64 kTableCellCost = 24;

// What one workbook may inflate to in memory, all of it together: parts and streams
// uncompressed, texts, cells and the table that an import lays the sheet out in. A charge past
// the limit refuses the workbook ("工作簿太大…").
class ReadBudget {
public:
    ReadBudget(const QString& path, qint64 limit) : m_path(path), m_limit(limit) {}
    void charge(qint64 bytes);
    qint64 left() const { return m_limit - m_used; }
    void chargeText(const QString& text) { charge(kCellCost + 2 * qint64(text.size())); }

private:
    QString m_path;
    qint64 m_limit;
    qint64 m_used = 0;
};
