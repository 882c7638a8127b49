/*
 * Quotes values for, and parses, connection strings made of key=value pieces separated by ';'.
 * QuoteConnectionValue picks a quoting that ParseConnectionString reads back as the same value.
 */
#include "db/ConnectionString.h"

QString QuoteConnectionValue(const QString& value) {
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\'')) ||
                       value.contains(QLatin1Char('"')) ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs)
        return value;
    // Double quotes come first, then single quotes when the value holds a double quote. A value
    // with both kinds has its double quotes doubled, so a"b'c becomes "a""b'c".
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QHash<QString, QString> ParseConnectionString(const QString& cs) {
    QHash<QString, QString> out;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        const int eq = cs.indexOf(QLatin1Char('='), i);
        const int semi = cs.indexOf(QLatin1Char(';'), i);
        // A '=' that comes only after the next ';' belongs to a later piece.
        if (eq < 0 || (semi >= 0 && semi < eq)) { // a piece without '=': skip it
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < n && cs[j].isSpace() && cs[j] != QLatin1Char(';'))
            ++j;
        QString value;
        if (j < n && (cs[j] == QLatin1Char('"') || cs[j] == QLatin1Char('\''))) {
            const QChar q = cs[j++];
            while (j < n) {
                if (cs[j] == q) {
                    // A doubled quote is one quote character, and an unclosed quote runs to the
                    // end of the string.
                    if (j + 1 < n && cs[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs[j++];
            }
            // Text after the closing quote, up to the next ';', is dropped.
            const int end = cs.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? n : end + 1;
        } else {
            const int end = cs.indexOf(QLatin1Char(';'), j);
            value = cs.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        // A repeated key keeps the later value, and a piece with an empty key is dropped.
        if (!key.isEmpty())
            out.insert(key, value);
    }
    return out;
}
