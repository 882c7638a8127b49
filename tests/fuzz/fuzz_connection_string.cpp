// The connection-string parser on any text, and values that go in quoted come back whole.

#include "FuzzTarget.h"

#include "db/ADOHelper.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParseConnectionString(text);

    // The input as a value between two others.
    const QHash<QString, QString> parsed =
        ParseConnectionString(QStringLiteral("Data Source=x;Password=") +
                              QuoteConnectionValue(text) + QStringLiteral(";User ID=u"));
    if (parsed.value(QStringLiteral("password")) != text.trimmed() &&
        parsed.value(QStringLiteral("password")) != text)
        FuzzFail("a quoted value does not come back");
    if (parsed.value(QStringLiteral("user id")) != QLatin1String("u"))
        FuzzFail("a quoted value swallows the next pair");
    return 0;
}
