#include "core/ValueText.h"

#include <charconv>
#include <cmath>

QString PlainDecimalText(double value) {
    if (value == 0.0)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[400]; // enough for the fixed form of any double
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

QString TrimDecimalText(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t[0] == QLatin1Char('-');
        t.remove(0, 1);
    }
    for (QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.')))
            return text; // not a plain decimal: leave it as it came
    const int point = t.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        int end = t.size();
        while (end > point + 1 && t[end - 1] == QLatin1Char('0'))
            --end;
        if (end == point + 1)
            end = point;
        t.truncate(end);
    }
    int lead = 0;
    while (lead + 1 < t.size() && t[lead] == QLatin1Char('0') && t[lead + 1] != QLatin1Char('.'))
        ++lead;
    t.remove(0, lead);
    if (t.isEmpty() || t.startsWith(QLatin1Char('.')))
        t.prepend(QLatin1Char('0'));
    bool zero = true;
    for (QChar c : t)
        if (c != QLatin1Char('0') && c != QLatin1Char('.'))
            zero = false;
    if (zero)
        return QStringLiteral("0");
    return negative ? QLatin1Char('-') + t : t;
}
