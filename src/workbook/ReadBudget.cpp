/*
 * Builds the messages that refuse a workbook: as damaged, or once the charges to its ReadBudget
 * pass the limit.
 */
#include "workbook/ReadBudget.h"

#include "core/Errors.h"

#include <QDir>

#include <algorithm>

QString WorkbookDisplayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void WorkbookDamaged(const QString& path, const QString& why) {
    throw EWorkbookError(
        QStringLiteral("工作簿 %1 已损坏或不是工作簿：%2").arg(WorkbookDisplayPath(path), why));
}

void ReadBudget::charge(qint64 bytes) {
    m_used += bytes;
    if (m_used > m_limit)
        throw EWorkbookError(
            QStringLiteral(
                "工作簿太大：%1 展开后超过 %2 MB，无法读取；请把它拆成几个小一些的工作簿")
                .arg(WorkbookDisplayPath(m_path))
                .arg(std::max<qint64>(m_limit >> 20, 1)));
}
