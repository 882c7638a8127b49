/*
 * Decodes XML character data. The five predefined entities and decimal or hex character references
 * become their characters, and anything else, including unknown or malformed references, is copied
 * as written. Plain bytes are gathered and converted from UTF-8 in runs.
 */
#include "workbook/XmlScanner.h"

QString XmlScanner::decode(const char* b, const char* e) {
    QByteArray bytes;
    bytes.reserve(e - b);
    QString out;
    // Pending bytes are converted together, so a multibyte UTF-8 sequence is never split.
    auto flush = [&] {
        out += QString::fromUtf8(bytes);
        bytes.clear();
    };
    while (b < e) {
        if (*b != '&') {
            bytes.append(*b++);
            continue;
        }
        const char* semi = static_cast<const char*>(memchr(b, ';', size_t(e - b)));
        // An '&' with no ';' within the next 12 bytes is kept as a literal character.
        if (!semi || semi - b > 12) {
            bytes.append(*b++);
            continue;
        }
        const QByteArrayView ref(b + 1, semi - b - 1);
        char plain = 0;
        if (ref == "lt")
            plain = '<';
        else if (ref == "gt")
            plain = '>';
        else if (ref == "amp")
            plain = '&';
        else if (ref == "quot")
            plain = '"';
        else if (ref == "apos")
            plain = '\'';
        if (plain) {
            bytes.append(plain);
        } else if (ref.startsWith('#')) {
            bool ok = false;
            // "#x41" and "#65" both give code 65. A code that does not parse, or is above
            // 0x10FFFF, is kept as written.
            const uint code = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')
                                  ? ref.sliced(2).toUInt(&ok, 16)
                                  : ref.sliced(1).toUInt(&ok, 10);
            if (!ok || code > 0x10FFFF) {
                bytes.append(b, semi - b + 1);
            } else {
                // The pending bytes are flushed first, so the character lands after them.
                flush();
                const char32_t c = code;
                out += QString::fromUcs4(&c, 1);
            }
        } else {
            bytes.append(b, semi - b + 1); // an unknown entity stays as written
        }
        b = semi + 1;
    }
    flush();
    return out;
}
