#pragma once
// The records of a BIFF workbook stream (Excel 5.0/95 and Excel 97-2003) and the strings in
// them. Every read is bounded by the record it reads: a record cut by the end of the stream
// ends the walk, and a string that claims more than its record holds stops where the record
// (and its continuations) end.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <vector>

// The record types the reader knows.
namespace biff {
constexpr quint16 kBof = 0x0809; // BIFF5, BIFF7 and BIFF8
constexpr quint16 kEof = 0x000A;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kFilePass = 0x002F;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kFormat = 0x041E;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kRString = 0x00D6;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kBoolErr = 0x0205;
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kFormula3 = 0x0206; // the same layout, written by some older writers
constexpr quint16 kFormula4 = 0x0406;
constexpr quint16 kString = 0x0207;
} // namespace biff

inline quint32 BiffU16(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8;
}
inline quint32 BiffU32(const char* p) {
    return BiffU16(p) | BiffU16(p + 2) << 16;
}

struct BiffRecord {
    quint16 type = 0;
    QByteArrayView body;
    qsizetype offset = 0; // where the record's header starts in the stream
};

// Walks the records of a stream from an offset.
class BiffRecords {
public:
    BiffRecords(QByteArrayView stream, qsizetype from) : m_stream(stream), m_at(from) {}
    // The next record; false at the end of the stream or at a record the stream cuts short.
    bool next(BiffRecord* record);
    // The bodies of the CONTINUE records right after the record just read, which are consumed.
    std::vector<QByteArrayView> continuations();

private:
    QByteArrayView m_stream;
    qsizetype m_at;
};

// The byte strings of an Excel 5.0/95 workbook are in its code page (the CODEPAGE record);
// 1252 where the workbook names none.
class BiffCodePage {
public:
    void set(int codePage);
    QString decode(QByteArrayView bytes);

private:
    int m_codePage = 1252;
    QStringDecoder m_decoder;
    bool m_ready = false;
};

// Reads across a record and its continuations. Reads past the end give zeros and clear ok().
class BiffPieces {
public:
    explicit BiffPieces(std::vector<QByteArrayView> pieces) : m_pieces(std::move(pieces)) {}
    explicit BiffPieces(QByteArrayView body) : m_pieces{body} {}

    bool ok() const { return m_ok; }
    bool atEnd();
    quint32 u8();
    quint32 u16();
    quint32 u32();
    void skip(qint64 bytes);
    // Excel 97-2003 text: a count of characters (8 or 16 bits), option flags, then the
    // characters, one byte (Latin-1) or two (UTF-16) each; rich text runs and phonetic data
    // are skipped. A string continued in a CONTINUE record carries a new flags byte there.
    QString unicodeString(int countBytes);
    // Excel 5.0/95 text: a count of bytes (8 or 16 bits), then the bytes in the code page.
    QString byteString(int countBytes, BiffCodePage& codePage);

private:
    // Moves to the next piece when the current one is used up; false when none is left.
    bool available();
    QString characters(qint64 count, bool wide);

    std::vector<QByteArrayView> m_pieces;
    size_t m_piece = 0;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
