// The password cipher: any text deciphers or gives a clear error; what is enciphered
// deciphers to itself, up to its first zero byte.

#include "FuzzTarget.h"

#include "core/Errors.h"
#include "db/AESHelper.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int kind = data[0] % 4; // 3: an unknown key size
    const QByteArray rest(reinterpret_cast<const char*>(data + 1),
                          static_cast<qsizetype>(size - 1));
    const QByteArray key = rest.left(rest.size() / 3);
    const QByteArray plain = rest.mid(key.size());
    try {
        HexToBytes(QString::fromLatin1(plain));
    } catch (const ETambrixError&) {
    }
    try {
        DecryptString(QString::fromLatin1(plain), key, kind);
    } catch (const ETambrixError&) {
    }
    const QString hex = EncryptString(plain, key, kind);
    if (kind == 3) {
        if (!hex.isEmpty())
            FuzzFail("an unknown key size enciphers");
        return 0;
    }
    // Deciphered text ends at its first zero byte, as the stored passwords are C strings.
    const QByteArray back = DecryptString(hex, key, kind);
    const qsizetype zero = plain.indexOf('\0');
    if (back != (zero < 0 ? plain : plain.left(zero)))
        FuzzFail("deciphering does not give the plain text back");
    return 0;
}
