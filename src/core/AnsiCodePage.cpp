/*
 * Converts text to and from the ANSI code page, making a fresh encoder or decoder on each call so
 * that no conversion state is shared between calls. It classes characters as wide by testing a
 * bitset of all 65,536 UTF-16 code units, filled once from their single-unit encodings.
 */
#include "core/AnsiCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <bitset>
#include <memory>

namespace {

const char* ansiName() {
#ifdef Q_OS_WIN
    return "System";
#else
    return "GBK";
#endif
}

QStringEncoder makeEncoder() {
#ifdef Q_OS_WIN
    return QStringEncoder(QStringConverter::System);
#else
    return QStringEncoder(ansiName());
#endif
}

QStringDecoder makeDecoder() {
#ifdef Q_OS_WIN
    return QStringDecoder(QStringConverter::System);
#else
    return QStringDecoder(ansiName());
#endif
}

std::unique_ptr<std::bitset<65536>> buildWideTable() {
    auto table = std::make_unique<std::bitset<65536>>();
    QStringEncoder enc = makeEncoder();
    for (int u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue; // a lone surrogate has no ANSI form: one replacement byte, narrow
        const QChar ch(static_cast<char16_t>(u));
        // Each unit is encoded alone, so the table tells how a character converts by itself, not
        // inside a longer string.
        const QByteArray b = enc.encode(QStringView(&ch, 1));
        // A double-byte character's lead byte in CP936 lies in 0x81..0xFE.
        if (b.size() >= 2 && static_cast<unsigned char>(b[0]) >= 0x81 &&
            static_cast<unsigned char>(b[0]) <= 0xFE)
            table->set(static_cast<size_t>(u));
    }
    return table;
}

} // namespace

QByteArray ToAnsi(const QString& text) {
    QStringEncoder enc = makeEncoder();
    return enc.encode(text);
}

QString FromAnsi(const QByteArray& bytes) {
    QStringDecoder dec = makeDecoder();
    return dec.decode(bytes);
}

bool IsWideAnsiChar(char16_t unit) {
    if (unit < 0x80)
        return false;
    // Built on the first call only, and C++ makes that first initialization thread-safe; later
    // calls just test one bit.
    static const std::unique_ptr<std::bitset<65536>> table = buildWideTable();
    return table->test(unit);
}
