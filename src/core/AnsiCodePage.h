#pragma once
// The system's ANSI code page: the code page of the platform on Windows, CP936 (GBK)
// elsewhere. Used for the password bytes and to class characters as wide or narrow.

#include <QByteArray>
#include <QString>

QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

// True when the UTF-16 code unit, converted on its own, starts with a double-byte lead byte.
// Answered from a table built once, never by converting on each call.
bool IsWideAnsiChar(char16_t unit);
