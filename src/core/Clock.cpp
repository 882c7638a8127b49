/*
 * Returns the program's "now": a valid value set by SetCurrentDateTime comes first, then a valid
 * TAMBRIX_TODAY date at 12:00, and otherwise the system clock. CurrentDate takes the date part.
 */
#include "core/Clock.h"

#include <QTime>
#include <QtGlobal>

namespace {
QDateTime g_fixedNow;
}

QDateTime CurrentDateTime() {
    if (g_fixedNow.isValid())
        return g_fixedNow;
    const QByteArray env = qgetenv("TAMBRIX_TODAY");
    if (!env.isEmpty()) {
        const QDate d = QDate::fromString(QString::fromLatin1(env), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return QDateTime(d, QTime(12, 0, 0));
    }
    return QDateTime::currentDateTime();
}

QDate CurrentDate() {
    return CurrentDateTime().date();
}

void SetCurrentDateTime(const QDateTime& now) {
    g_fixedNow = now;
}
