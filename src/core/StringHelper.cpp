/*
 * Small text helpers for statements: text before a separator, lines joined with CR LF, and quotes
 * doubled for SQL literals.
 */
#include "core/StringHelper.h"

QString TextBefore(const QString& text, const QString& separator) {
    const int at = text.indexOf(separator);
    return at < 0 ? QString() : text.left(at);
}

QString JoinStatementLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QString SqlLiteralText(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return v;
}
