/*
 * Enciphers and deciphers byte strings with AES through OpenSSL's EVP interface, stored as
 * hexadecimal text. EncryptString zero-fills the input to whole 16-byte blocks, runs them through
 * runBlocks under a key that makeKey cuts or zero-fills, and hex-encodes the output. DecryptString
 * undoes these steps and cuts at the first zero byte. The password functions add the ANSI code
 * page conversion and the key text that ConfigKeyText picks.
 */
#include "db/AESHelper.h"

#include "core/AnsiCodePage.h"
#include "core/Errors.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// The built-in key text: 14 ASCII characters.
const char kBuiltInKeyText[] = "VelkorTambrix3";

const EVP_CIPHER* cipherFor(int kind) {
    switch (kind) {
    case AesKey128:
        return EVP_aes_128_ecb();
    case AesKey192:
        return EVP_aes_192_ecb();
    case AesKey256:
        return EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

QByteArray makeKey(const QByteArray& keyText, int kind) {
    // Example: a 14-byte key text for AesKey256 gets 18 zero bytes appended, and a longer text is
    // cut to size. Any kind other than 128 and 192 takes 32 bytes.
    const int size = kind == AesKey128 ? 16 : kind == AesKey192 ? 24 : 32;
    QByteArray key = keyText.left(size);
    key.append(QByteArray(size - key.size(), '\0'));
    return key;
}

// Runs whole 16-byte blocks through the cipher, padding off.
QByteArray runBlocks(const EVP_CIPHER* cipher, const QByteArray& key, const QByteArray& in,
                     bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    // One spare block, the most the EVP calls may add. With padding off, the final call adds
    // nothing and fails on a partial block.
    QByteArray out(in.size() + 16, '\0');
    int len = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        throw EAESError(QStringLiteral("密码算法不可用"));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(in.constData()),
                         static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) !=
            1)
        throw EAESError(QStringLiteral("Invalid buffer size for decryption"));
    out.truncate(len + tail);
    return out;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString EncryptString(const QByteArray& plain, const QByteArray& keyText, int keySizeKind) {
    const EVP_CIPHER* cipher = cipherFor(keySizeKind);
    if (!cipher || plain.isEmpty())
        return QString();
    QByteArray padded = plain;
    // Example: 5 bytes gain 11 zero bytes, while 16 bytes stay as they are. Each cipher byte
    // becomes two upper-case hex digits.
    if (padded.size() % 16 != 0)
        padded.append(QByteArray(16 - padded.size() % 16, '\0'));
    return QString::fromLatin1(
        runBlocks(cipher, makeKey(keyText, keySizeKind), padded, true).toHex().toUpper());
}

QByteArray HexToBytes(const QString& hexText) {
    QByteArray out;
    out.reserve((hexText.size() + 1) / 2);
    for (int i = 0; i < hexText.size(); i += 2) {
        const QString pair = hexText.mid(i, 2);
        int value = 0;
        bool ok = true;
        // A bad digit gives -1 and spoils value, but ok then stays false and the pair throws
        // before value is used. A lone last digit such as A gives 0x0A.
        for (QChar c : pair) {
            const int d = hexDigit(c);
            ok = ok && d >= 0;
            value = value * 16 + d;
        }
        if (!ok)
            throw EConvertError(QStringLiteral("'0x%1' is not a valid integer value").arg(pair));
        out.append(static_cast<char>(value));
    }
    return out;
}

QByteArray DecryptString(const QString& hexText, const QByteArray& keyText, int keySizeKind) {
    // The conversion comes first, so text that is not hexadecimal throws EConvertError even for an
    // unknown kind.
    const QByteArray bytes = HexToBytes(hexText);
    const EVP_CIPHER* cipher = cipherFor(keySizeKind);
    if (bytes.isEmpty() || !cipher)
        return QByteArray();
    if (bytes.size() % 16 != 0)
        throw EAESError(QStringLiteral("Invalid buffer size for decryption"));
    QByteArray plain = runBlocks(cipher, makeKey(keyText, keySizeKind), bytes, false);
    // This removes the zero fill. A plain text with a zero byte of its own also loses everything
    // from that byte on.
    const int zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return plain;
}

QByteArray ConfigKeyText() {
    const QByteArray env = qgetenv("TAMBRIX_CONFIG_KEY");
    return env.isEmpty() ? QByteArray(kBuiltInKeyText) : env;
}

QString EncipherPassword(const QString& password) {
    return EncryptString(ToAnsi(password), ConfigKeyText(), AesKey256);
}

QString DecipherPassword(const QString& storedHex) {
    return FromAnsi(DecryptString(storedHex, ConfigKeyText(), AesKey256));
}
