#include "workbook/CellDisplay.h"

#include <QDate>
#include <QLocale>

#include <cmath>

QString NumberCellText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // also -0
    // A whole number of up to 15 digits is its own text (most cells of a list: ISBNs, counts).
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));
    // A spreadsheet keeps 15 significant digits of a number and shows no more: the digits a
    // double carries beyond them (0.30000000000000004) are rounding noise.
    value = QString::number(value, 'g', 15).toDouble();
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// What a number format code shows: by its date and time letters.
DateKind codeDateKind(const QString& code) {
    bool date = false;
    bool time = false;
    bool month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('[')) {
            // Colours, conditions and locales; "[h]", "[mm]", "[ss]" are elapsed time.
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(inside[0]) == inside.size()) &&
                (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') ||
                 inside[0] == QLatin1Char('s')))
                time = true;
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i; // an escaped character, a space as wide as one, a fill character
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        } else if (c == QLatin1Char('a') && code.mid(i, 5).toLower() == QLatin1String("am/pm")) {
            time = true;
            i += 4;
        }
    }
    if (month && !time)
        date = true; // "mm" means minutes only next to hours or seconds
    return date && time ? DateKind::DateTime
           : date       ? DateKind::Date
           : time       ? DateKind::Time
                        : DateKind::None;
}

} // namespace

DateKind NumberFormatDateKind(int numFmtId, const QString& code) {
    if (!code.trimmed().isEmpty())
        return codeDateKind(code); // the file says what the format is, built-in id or not
    if ((numFmtId >= 14 && numFmtId <= 17) || numFmtId == 27 || numFmtId == 36 ||
        (numFmtId >= 28 && numFmtId <= 31) || (numFmtId >= 50 && numFmtId <= 54) ||
        numFmtId == 57 || numFmtId == 58)
        return DateKind::Date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) ||
        (numFmtId >= 45 && numFmtId <= 47) || numFmtId == 55 || numFmtId == 56)
        return DateKind::Time;
    if (numFmtId == 22)
        return DateKind::DateTime;
    return DateKind::None;
}

QString DateCellText(double serial, DateKind kind, bool from1904) {
    // Spreadsheets show no date before their epoch or after 9999-12-31.
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    // To the second; a date alone shows the day the serial falls in.
    const qint64 seconds = kind == DateKind::Date ? qint64(std::floor(serial)) * 86400
                                                  : qint64(std::llround(serial * 86400));
    qint64 days = seconds / 86400;
    const qint64 secondOfDay = seconds % 86400;
    QDate date;
    if (from1904)
        date = QDate(1904, 1, 1).addDays(days);
    else
        // Serial 60 is 1900-02-29, a day that never was but that the 1900 system counts.
        date = QDate(1899, 12, days < 61 ? 31 : 30).addDays(days);
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                             .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'));
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    switch (kind) {
    case DateKind::Date:
        return day;
    case DateKind::Time:
        return time;
    default:
        return day + QLatin1Char(' ') + time;
    }
}
