/*
 * Holds text crossing between the program and a database server in the server's character set. The
 * constructor normalises the set's name, marks eucgb and gb18030 as sets whose bytes the driver
 * passes on unchanged, and picks a codec that can tell which characters the set holds. utf8() and
 * decode() turn incoming bytes into UTF-8: they validate bytes the driver already converted, or
 * decode passed-on bytes through GB18030. encode(), uncarried() and checkWide() check or convert
 * outgoing statements for the same two kinds of set.
 */
#include "db/OdbcText.h"

#include "core/Errors.h"

#include <QStringList>

#include <cstring>

namespace {

// The codec that holds what a server character set holds, for the sets the driver converts to
// (Sybase's names).
QByteArray codecOf(const QString& charset) {
    // Keys are lowercase because the constructor lowercases the name; a set not listed gives an
    // empty codec, so uncarried() reports nothing for it.
    static const struct {
        const char* sybase;
        const char* codec;
    } kSets[] = {
        {"big5", "Big5"},           {"cp950", "Big5"},        {"cp936", "GBK"},
        {"eucgb", "GB2312"},        {"iso_1", "ISO-8859-1"},  {"cp1252", "windows-1252"},
        {"cp850", "IBM850"},        {"sjis", "Shift_JIS"},    {"eucjis", "EUC-JP"},
        {"eucksc", "EUC-KR"},       {"cp949", "windows-949"}, {"iso88592", "ISO-8859-2"},
        {"cp1251", "windows-1251"}, {"koi8", "KOI8-R"},
    };
    for (const auto& s : kSets)
        if (charset == QLatin1String(s.sybase))
            return QByteArray(s.codec);
    return QByteArray();
}

// Whether the bytes are well-formed UTF-8.
bool validUtf8(const unsigned char* p, qsizetype n) {
    // memcpy reads eight bytes without an aligned load; when no byte has its top bit set, all
    // eight are ASCII and skipped at once.
    qsizetype i = 0;
    while (i < n) {
        // eight ASCII bytes at a time
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        quint32 cp;
        // Lead bytes start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms, and end
        // at 0xF4 to stay within U+10FFFF. For example, E4 B8 AD gives cp = 0x4E2D over two
        // continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the bytes fails here, as does any byte that is not
            // a continuation byte.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, UTF-16 surrogate code points and values
        // above U+10FFFF.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

ServerText::ServerText(const QString& charset) : m_charset(charset.trimmed().toLower()) {
    m_passedOn = m_charset == QLatin1String("eucgb") || m_charset == QLatin1String("gb18030");
    m_check = codecOf(m_charset);
    // A codec name Qt cannot build is dropped, so the set counts as not checkable.
    if (!m_check.isEmpty() && !QStringEncoder(m_check.constData()).isValid())
        m_check.clear();
    // The decoder exists only for passed-on sets, and utf8() uses it only on that path.
    if (m_passedOn)
        m_decoder = std::make_unique<QStringDecoder>("GB18030", QStringConverter::Flag::Stateless);
}

QString ServerText::undecodable() const {
    if (m_charset.isEmpty())
        return QStringLiteral("数据库服务器没有告知它的字符集，无法解读它发来的文字");
    return QStringLiteral("无法解读数据库服务器字符集 %1 的文字").arg(m_charset);
}

QByteArrayView ServerText::utf8(QByteArrayView bytes, QByteArray& buffer) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Sets the driver converts already arrive as UTF-8, so the bytes are only validated and
    // returned without a copy.
    if (!m_passedOn) {
        if (!validUtf8(p, bytes.size()))
            throw EDatabaseError(undecodable());
        return bytes;
    }
    // ASCII bytes mean the same in GB18030 and UTF-8, so they need no conversion.
    bool ascii = true;
    for (qsizetype i = 0; i < bytes.size() && ascii; ++i)
        ascii = p[i] < 0x80;
    if (ascii)
        return bytes;
    if (!m_decoder->isValid())
        throw EDatabaseError(undecodable());
    m_decoder->resetState();
    // GB18030 never yields more UTF-16 units than it has bytes (1 byte gives 1 unit, 2 bytes 1
    // unit, 4 bytes at most 2), so this size is enough.
    m_wide.resize(bytes.size());
    QChar* end = m_decoder->appendToBuffer(m_wide.data(), bytes);
    if (m_decoder->hasError())
        throw EDatabaseError(undecodable());
    const qsizetype units = end - m_wide.constData();
    // A UTF-16 unit becomes at most 3 UTF-8 bytes, and a surrogate pair becomes 4 from 2 units, so
    // units * 3 is enough. The buffer only grows, so the caller's reuse saves allocations.
    if (buffer.size() < units * 3)
        buffer.resize(units * 3);
    QStringEncoder toUtf8(QStringConverter::Utf8);
    char* out = toUtf8.appendToBuffer(buffer.data(), QStringView(m_wide.constData(), units));
    // The view points into buffer and holds only until the caller next changes that buffer.
    return QByteArrayView(buffer.constData(), out - buffer.constData());
}

QString ServerText::decode(QByteArrayView bytes) {
    // A local buffer is enough because fromUtf8 copies the text before the buffer goes away.
    QByteArray buffer;
    const QByteArrayView text = utf8(bytes, buffer);
    return QString::fromUtf8(text.data(), text.size());
}

QByteArray ServerText::encode(const QString& statement) const {
    if (m_passedOn) {
        QStringEncoder gb("GB18030");
        const QByteArray bytes = gb(statement);
        if (!gb.isValid() || gb.hasError())
            throw EDatabaseError(
                QStringLiteral("语句中有数据库服务器字符集 %1 无法表示的文字").arg(m_charset));
        return bytes;
    }
    return statement.toUtf8();
}

QString ServerText::uncarried(const QString& statement) const {
    if (m_check.isEmpty())
        return QString();
    bool ascii = true;
    for (QChar c : statement)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return QString();
    QString missing;
    for (qsizetype i = 0; i < statement.size(); ++i) {
        const QChar c = statement[i];
        if (c.unicode() < 0x80)
            continue;
        // A surrogate pair is checked as one character; a high surrogate at the very end is
        // checked alone.
        const qsizetype n = c.isHighSurrogate() && i + 1 < statement.size() ? 2 : 1;
        const QStringView one(statement.constData() + i, n);
        // a character the set lacks comes back as another one (the codec substitutes it)
        QStringEncoder encoder(m_check.constData());
        QStringDecoder decoder(m_check.constData());
        const QByteArray bytes = encoder(one);
        const QString back = decoder(bytes);
        // Each character is listed once, even when the statement holds it many times.
        if ((encoder.hasError() || decoder.hasError() || back != one) && !missing.contains(one))
            missing += one;
        // Skips the low surrogate that was checked with its pair.
        i += n - 1;
    }
    return missing;
}

void ServerText::checkWide(const QString& statement) const {
    if (!m_passedOn)
        return;
    for (QChar c : statement)
        if (c.unicode() > 0x7f)
            throw EDatabaseError(
                QStringLiteral("登录名或密码含非 ASCII 字符时，含中文的语句无法发给字符集为 "
                               "%1 的数据库服务器；请为统计用的登录设置 ASCII 密码")
                    .arg(m_charset));
}
