/*
 * Keeps one table of reader card status codes and derives everything else from it: the SQL case
 * expression, the code-to-label lookup for fetched values, the choice items, and the filter line
 * and title words for a chosen item.
 */
#include "report/CardNoStatus.h"

#include "core/StringHelper.h"

#include <QHash>

namespace {
struct StatusCode {
    int code;
    const char* label;  // as the case expression shows it, without the surrounding blanks
    const char* choice; // the choice item text
};

// Codes combine as bit flags, e.g. 74 = 2 + 8 + 64 joins those three labels. The choice texts keep
// their blanks as listed, such as the blank after 16 and the one before 96.
const StatusCode kCodes[] = {
    {0, "正常", "0#正常"},
    {1, "借满", "1#借满"},
    {2, "超期", "2#超期"},
    {4, "暂停", "4#暂停"},
    {8, "欠款", "8#欠款"},
    {10, "超期 & 欠款", "10#超期 & 欠款"},
    {16, "违约", "16#违约 "},
    {32, "挂失", "32#挂失"},
    {64, "失效", "64#失效"},
    {66, "超期 & 失效", "66#超期 & 失效"},
    {72, "欠款 & 失效", "72#欠款 & 失效"},
    {74, "超期 & 欠款 & 失效", "74#超期 & 欠款 & 失效"},
    {96, "挂失 & 失效", " 96#挂失 & 失效"},
    {128, "退证", "128#退证"},
    {136, "欠款 & 退证", "136#欠款 & 退证"},
    {256, "自停", "256#自停"},
    {328, "欠款 & 失效 & 自停", "328#欠款 & 失效 & 自停"},
};
} // namespace

QString StatusCaseExpression() {
    QStringList lines{QStringLiteral(" case ")};
    for (const StatusCode& s : kCodes)
        lines.append(QStringLiteral(" when Status = %1 then ' %2 '")
                         .arg(s.code)
                         .arg(QString::fromUtf8(s.label)));
    lines.append(QStringLiteral(" end"));
    return JoinStatementLines(lines);
}

QByteArray StatusLabelOfCode(QByteArrayView code) {
    // The labels with their blanks, made once; a code is looked up by its decimal text.
    static const QHash<QByteArray, QByteArray> labels = [] {
        QHash<QByteArray, QByteArray> out;
        for (const StatusCode& s : kCodes)
            out.insert(QByteArray::number(s.code), QByteArray(" ") + s.label + QByteArray(" "));
        return out;
    }();
    // Trimming lets a value padded with blanks still match; a code absent from the table, such as
    // 3, gives an empty array.
    return labels.value(code.trimmed().toByteArray());
}

QStringList StatusChoiceItems() {
    QStringList items{QStringLiteral("全部 ")};
    for (const StatusCode& s : kCodes)
        items.append(QString::fromUtf8(s.choice));
    return items;
}

QString StatusFilterLine(int index, const QString& itemText) {
    if (index == 0)
        return QString();
    // Item 0 is the all-status entry and adds no condition; for the others the code is the item
    // text before '#', so "128#退证" filters on 128.
    return QStringLiteral(" and  p.Status = ") + TextBefore(itemText, QStringLiteral("#"));
}

QString StatusWords(int index, const QString& itemText) {
    if (index == 0)
        return QString();
    return QStringLiteral("状态 ") + itemText.section(QLatin1Char('#'), 1, -1).trimmed();
}
