/*
 * Walks a BIFF stream one record at a time, each record a 4-byte header of two little-endian
 * 16-bit values (type, then body length) followed by the body. After a record is read,
 * continuations() takes the CONTINUE records that directly follow it. BiffPieces then reads that
 * record body and its continuations as one run of bytes, and a string that crosses into a new
 * piece reads a fresh flags byte there. BiffCodePage turns byte strings into text and builds its
 * decoder only when first needed after each set().
 */
#include "workbook/BiffRecords.h"

#include <algorithm>

bool BiffRecords::next(BiffRecord* record) {
    // A record needs its whole 4-byte header. On failure m_at stays put, so each later call fails
    // the same way.
    if (m_at < 0 || m_at + 4 > m_stream.size())
        return false;
    const char* p = m_stream.data() + m_at;
    const qsizetype length = BiffU16(p + 2);
    // For a 10-byte stream with a record at offset 6 whose length is 4: 6 + 4 + 4 = 14 > 10, so
    // the record is not read.
    if (m_at + 4 + length > m_stream.size())
        return false;
    record->type = quint16(BiffU16(p));
    record->body = m_stream.sliced(m_at + 4, length);
    record->offset = m_at;
    m_at += 4 + length;
    return true;
}

std::vector<QByteArrayView> BiffRecords::continuations() {
    std::vector<QByteArrayView> bodies;
    for (;;) {
        // The type is peeked before next(), so a record that is not a CONTINUE stays unread for
        // the caller's own next().
        if (m_at + 4 > m_stream.size() || BiffU16(m_stream.data() + m_at) != biff::kContinue)
            return bodies;
        BiffRecord r;
        if (!next(&r))
            return bodies;
        bodies.push_back(r.body);
    }
}

void BiffCodePage::set(int codePage) {
    m_codePage = codePage;
    m_ready = false;
}

QString BiffCodePage::decode(QByteArrayView bytes) {
    // The decoder is built once per code page and reused until set() is called again.
    if (!m_ready) {
        QByteArray name;
        switch (m_codePage) {
        case 367:
        case 20127:
            name = "US-ASCII";
            break;
        case 932:
            name = "Shift_JIS";
            break;
        case 936:
            name = "GBK";
            break;
        case 949:
            name = "windows-949";
            break;
        case 950:
            name = "Big5";
            break;
        case 10000:
        case 32768: // Apple Roman, as Excel writes it
            name = "macintosh";
            break;
        case 65001:
            name = "UTF-8";
            break;
        default:
            // For these code pages the name is formed from the number, e.g. 1251 gives
            // "windows-1251".
            if ((m_codePage >= 1250 && m_codePage <= 1258) || m_codePage == 874) {
                name = "windows-" + QByteArray::number(m_codePage);
            } else {
                name = "windows-1252"; // 32769 (ANSI Latin I) and code pages we do not know
            }
        }
        m_decoder = QStringDecoder(name.constData());
        m_ready = true;
    }
    // When Qt has no codec for the name, each byte becomes one Latin-1 character.
    if (!m_decoder.isValid())
        return QString::fromLatin1(bytes);
    // Resetting drops any multibyte sequence left half-read by the previous string, so strings are
    // decoded independently.
    m_decoder.resetState();
    return m_decoder.decode(bytes);
}

bool BiffPieces::available() {
    // Skips used-up pieces and empty pieces alike, and starts each new piece at its first byte.
    while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size()) {
        ++m_piece;
        m_pos = 0;
    }
    return m_piece < m_pieces.size();
}

bool BiffPieces::atEnd() {
    return !available();
}

quint32 BiffPieces::u8() {
    if (!available()) {
        m_ok = false;
        return 0;
    }
    return quint8(m_pieces[m_piece][m_pos++]);
}

quint32 BiffPieces::u16() {
    // The low byte is read in its own statement because the order of two u8() calls inside one
    // expression is unspecified; past the end the missing bytes read as zero.
    const quint32 low = u8();
    return low | u8() << 8;
}

quint32 BiffPieces::u32() {
    const quint32 low = u16();
    return low | u16() << 16;
}

void BiffPieces::skip(qint64 bytes) {
    while (bytes > 0) {
        if (!available()) {
            m_ok = false;
            return;
        }
        // Each step is limited to what is left of the current piece, so a skip can span several
        // continuations.
        const qint64 step = std::min<qint64>(bytes, m_pieces[m_piece].size() - m_pos);
        m_pos += step;
        bytes -= step;
    }
}

QString BiffPieces::characters(qint64 count, bool wide) {
    QString out;
    while (count > 0) {
        if (m_piece >= m_pieces.size()) {
            m_ok = false;
            break;
        }
        const QByteArrayView piece = m_pieces[m_piece];
        const qint64 left = piece.size() - m_pos;
        // Only whole characters are taken from a piece: with 7 bytes left, wide, and 5 wanted, n =
        // min(5, 7 / 2) = 3.
        const qint64 n = std::min(count, wide ? left / 2 : left);
        const char* p = piece.data() + m_pos;
        if (wide) {
            const qsizetype first = out.size();
            out.resize(first + n);
            QChar* to = out.data() + first;
            for (qint64 i = 0; i < n; ++i)
                to[i] = QChar(static_cast<char16_t>(BiffU16(p + 2 * i)));
            m_pos += 2 * n;
        } else {
            // Narrow characters are single bytes widened as Latin-1.
            out += QString::fromLatin1(p, n);
            m_pos += n;
        }
        count -= n;
        // Stopping here leaves m_pos inside the piece, ready for whatever follows the string.
        if (count == 0)
            break;
        // The characters go on in the next piece, which starts with their flags byte again.
        ++m_piece;
        m_pos = 0;
        // The new piece's first byte is a flags byte whose bit 0 sets the width for the rest of
        // the string. An empty next piece keeps the old width, and the next pass reads nothing
        // from it and moves on.
        if (m_piece < m_pieces.size() && !m_pieces[m_piece].isEmpty()) {
            wide = m_pieces[m_piece][0] & 0x01;
            m_pos = 1;
        }
    }
    return out;
}

QString BiffPieces::unicodeString(int countBytes) {
    // Bit 0x08 of the flags adds a 16-bit count of rich text runs, and bit 0x04 adds a 32-bit byte
    // size of phonetic data.
    const qint64 count = countBytes == 1 ? u8() : u16();
    const quint32 flags = u8();
    const qint64 runs = (flags & 0x08) ? u16() : 0;
    const qint64 phonetic = (flags & 0x04) ? u32() : 0;
    // A header already cut short yields empty text, and ok() stays false.
    if (!m_ok)
        return QString();
    QString text = characters(count, flags & 0x01);
    // Each rich text run takes 4 bytes; these trailing bytes are consumed only so the reader ends
    // past the string.
    skip(4 * runs);
    skip(phonetic);
    return text;
}

QString BiffPieces::byteString(int countBytes, BiffCodePage& codePage) {
    qint64 count = countBytes == 1 ? u8() : u16();
    QByteArray bytes;
    // Byte strings carry no flags byte at a piece boundary, so the bytes are copied straight
    // across continuations.
    while (count > 0 && available()) {
        const qint64 n = std::min<qint64>(count, m_pieces[m_piece].size() - m_pos);
        bytes.append(m_pieces[m_piece].data() + m_pos, n);
        m_pos += n;
        count -= n;
    }
    // A short string is still decoded from the bytes found, but ok() turns false.
    if (count > 0)
        m_ok = false;
    return codePage.decode(bytes);
}
