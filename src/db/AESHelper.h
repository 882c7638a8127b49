#pragma once
// The password cipher of config.ini: AES (FIPS-197) in ECB mode, the last block filled with
// zero bytes, the cipher text stored as upper-case hexadecimal text.

#include <QByteArray>
#include <QString>

// Key size kinds: 0 = AES-128, 1 = AES-192, 2 = AES-256. Any other kind yields empty text.
enum AesKeySize { AesKey128 = 0, AesKey192 = 1, AesKey256 = 2 };

QString EncryptString(const QByteArray& plain, const QByteArray& keyText, int keySizeKind);
// Throws EConvertError for text that is not hexadecimal, EAESError for a byte count that is
// not a multiple of 16.
QByteArray DecryptString(const QString& hexText, const QByteArray& keyText, int keySizeKind);
// Two digits a byte; an odd last digit forms a byte alone. Throws EConvertError.
QByteArray HexToBytes(const QString& hexText);

// The key text for config.ini: TAMBRIX_CONFIG_KEY when set, else the built-in text.
QByteArray ConfigKeyText();
// The password as config.ini stores it, and back (ANSI code page, AES-256, the key text).
QString EncipherPassword(const QString& password);
QString DecipherPassword(const QString& storedHex);
