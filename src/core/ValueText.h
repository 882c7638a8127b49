#pragma once
// Database values as the open query shows them: plain decimal text, never an exponent; dates
// and times as yyyy-MM-dd HH:mm:ss. The backends write them straight into byte buffers (no
// QString per value); the QString forms are the same rules.

#include <QString>

// The shortest text that reads back as the same double, with a point and no exponent:
// -1000.5, 0.25, 200, 0.0000001. Negative zero reads 0.
QString PlainDecimalText(double value);
// The same into out (kPlainDecimalChars bytes are always enough); returns its length.
constexpr int kPlainDecimalChars = 400;
int PlainDecimalChars(double value, char* out);

// A decimal or money value as a driver writes it ("-12.5000", "+3.", ".5") in the same plain
// form: no trailing zeros after the point, no lone point, a leading 0 before it.
QString TrimDecimalText(const QString& text);
// The same on the bytes of such a value, in place (at most one byte more: a leading 0 before a
// point, so text holds size + 1 bytes); returns the new length. Text that is not a plain
// decimal is left as it is.
int TrimDecimalChars(char* text, int size);

// "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" and "HH:mm:ss" into out; each returns its length (19, 10
// and 8; a year beyond 4 digits makes it longer, out holds 24 bytes).
int TimestampChars(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                   unsigned second, char* out);
int DateChars(int year, unsigned month, unsigned day, char* out);
int TimeChars(unsigned hour, unsigned minute, unsigned second, char* out);
