/*
 * Formats database values into caller-supplied char buffers without building a QString per value,
 * and offers QString wrappers that follow the same rules. Doubles go through std::to_chars in
 * fixed format; driver decimals are trimmed in place; dates and times are written as zero-padded
 * fixed-width fields.
 */
#include "core/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstring>

int PlainDecimalChars(double value, char* out) {
    const auto copy = [out](const char* text) {
        const int n = static_cast<int>(std::strlen(text));
        std::memcpy(out, text, static_cast<size_t>(n));
        return n;
    };
    // Negative zero compares equal to 0.0, so it prints as 0 too.
    if (value == 0.0)
        return copy("0");
    if (std::isnan(value))
        return copy("NaN");
    if (std::isinf(value))
        return copy(value > 0 ? "Infinity" : "-Infinity");
    // Without a precision, fixed to_chars gives the shortest digits that read back as value. The
    // result is not terminated; its length comes from ptr.
    const auto r = std::to_chars(out, out + kPlainDecimalChars, value, std::chars_format::fixed);
    return static_cast<int>(r.ptr - out);
}

QString PlainDecimalText(double value) {
    char buf[kPlainDecimalChars];
    return QString::fromLatin1(buf, PlainDecimalChars(value, buf));
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

int TrimDecimalChars(char* text, int size) {
    int begin = 0;
    int end = size;
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    // The sign is dropped here and written back at the end if it was '-'.
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) {
        negative = text[begin] == '-';
        ++begin;
    }
    int point = -1;
    for (int i = begin; i < end; ++i) {
        // A second point counts as a non-digit, so "1.2.3" is returned unchanged.
        if (text[i] == '.' && point < 0)
            point = i;
        else if (text[i] < '0' || text[i] > '9')
            return size; // not a plain decimal: leave it as it came
    }
    if (point >= 0) {
        // Trailing zeros after the point go, and then a lone point: "-12.5000" becomes "-12.5",
        // "+3." becomes "3".
        while (end > point + 1 && text[end - 1] == '0')
            --end;
        if (end == point + 1)
            end = point;
    }
    // Leading zeros go, except one right before the point: "007.5" becomes "7.5".
    while (begin + 1 < end && text[begin] == '0' && text[begin + 1] != '.')
        ++begin;
    bool zero = true;
    for (int i = begin; i < end; ++i)
        if (text[i] != '0' && text[i] != '.')
            zero = false;
    // "-0.00", and also an empty or sign-only value, all end here as "0".
    if (zero) {
        text[0] = '0';
        return 1;
    }
    // ".5" needs one more byte than it came with: "-.5" (3 bytes) becomes "-0.5" (4).
    const bool leadingZero = text[begin] == '.';
    const int digits = end - begin;
    int at = (negative ? 1 : 0) + (leadingZero ? 1 : 0);
    // memmove because source and destination may overlap.
    std::memmove(text + at, text + begin, static_cast<size_t>(digits));
    if (negative)
        text[0] = '-';
    if (leadingZero)
        text[negative ? 1 : 0] = '0';
    return at + digits;
}

QString TrimDecimalText(const QString& text) {
    // Non-ASCII text returns unchanged, so toLatin1 below loses nothing.
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return text; // not a plain decimal
    QByteArray bytes = text.toLatin1();
    bytes.append('\0'); // room for a leading 0
    const int n = TrimDecimalChars(bytes.data(), static_cast<int>(text.size()));
    return QString::fromLatin1(bytes.constData(), n);
}

namespace {
// Writes exactly width digits, zero-padded and keeping the low ones: 7 with width 2 gives "07",
// 123 gives "23".
char* digits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

char* yearDigits(char* out, int year) {
    if (year >= 0 && year <= 9999)
        return digits(out, static_cast<unsigned>(year), 4);
    // Years outside 0..9999 are written with their sign and no padding, for example -5 as "-5"; 12
    // bytes hold any int.
    return std::to_chars(out, out + 12, year).ptr;
}
} // namespace

int DateChars(int year, unsigned month, unsigned day, char* out) {
    char* p = yearDigits(out, year);
    *p++ = '-';
    p = digits(p, month % 100, 2);
    *p++ = '-';
    p = digits(p, day % 100, 2);
    return static_cast<int>(p - out);
}

int TimeChars(unsigned hour, unsigned minute, unsigned second, char* out) {
    char* p = digits(out, hour % 100, 2);
    *p++ = ':';
    p = digits(p, minute % 100, 2);
    *p++ = ':';
    p = digits(p, second % 100, 2);
    return static_cast<int>(p - out);
}

int TimestampChars(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second, char* out) {
    int n = DateChars(year, month, day, out);
    out[n++] = ' ';
    // 10 date characters, 1 space and 8 time characters make 19.
    return n + TimeChars(hour, minute, second, out + n);
}
