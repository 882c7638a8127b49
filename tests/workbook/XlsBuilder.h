#pragma once
// Hand-made .xls files for the tests: BIFF records, the workbook stream they make, and a
// compound file that holds it. Small and plain, so that a test shows the one thing it is about.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringEncoder>
#include <QtEndian>

namespace xlsbuilder {

inline QByteArray u8(quint32 v) {
    return QByteArray(1, char(v & 0xFF));
}
inline QByteArray u16(quint32 v) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}
inline QByteArray u32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}
inline QByteArray f64(double v) {
    QByteArray b(8, '\0');
    qToLittleEndian<double>(v, b.data());
    return b;
}
inline QByteArray utf16(const QString& text) {
    QByteArray b;
    for (QChar c : text)
        b += u16(c.unicode());
    return b;
}
inline QByteArray record(quint16 type, const QByteArray& body) {
    return u16(type) + u16(quint32(body.size())) + body;
}
// Excel 97-2003 text, its count in countBytes (1 or 2), stored as UTF-16.
inline QByteArray unicodeText(const QString& text, int countBytes = 2) {
    return (countBytes == 1 ? u8(quint32(text.size())) : u16(quint32(text.size()))) + u8(1) +
           utf16(text);
}
// Excel 5.0/95 text in a code page, its count of bytes in countBytes.
inline QByteArray byteText(const QString& text, const char* codePage, int countBytes = 2) {
    QStringEncoder encode(codePage);
    const QByteArray bytes = encode(text);
    return (countBytes == 1 ? u8(quint32(bytes.size())) : u16(quint32(bytes.size()))) + bytes;
}
// A cell record's row, column (from 0) and cell format.
inline QByteArray cell(int row, int col, int xf = 0) {
    return u16(quint32(row)) + u16(quint32(col)) + u16(quint32(xf));
}
inline QByteArray bof(bool biff8, quint32 kind) {
    return record(0x0809, u16(biff8 ? 0x0600 : 0x0500) + u16(kind) + QByteArray(biff8 ? 12 : 4, 0));
}
inline QByteArray eof() {
    return record(0x000A, QByteArray());
}

struct Sheet {
    QString name;
    QByteArray records;     // between its BOF and EOF
    quint32 type = 0;       // BOUNDSHEET: 0 worksheet, 2 chart
    quint32 bofKind = 0x10; // BOF: 0x10 worksheet, 0x20 chart
};

// The workbook stream: the globals (BOF, records, one BOUNDSHEET a sheet, EOF), then each
// sheet's substream. Excel 5.0/95 sheet names are written in codePage.
inline QByteArray workbookStream(bool biff8, const QByteArray& globals, const QList<Sheet>& sheets,
                                 const char* codePage = "windows-1252") {
    QList<QByteArray> names;
    qsizetype globalsSize = bof(biff8, 5).size() + globals.size() + eof().size();
    for (const Sheet& s : sheets) {
        names.append(biff8 ? unicodeText(s.name, 1) : byteText(s.name, codePage, 1));
        globalsSize += 4 + 6 + names.last().size();
    }
    QByteArray bound;
    qsizetype at = globalsSize;
    for (int i = 0; i < sheets.size(); ++i) {
        bound += record(0x0085, u32(quint32(at)) + u8(0) + u8(sheets[i].type) + names[i]);
        at += bof(biff8, sheets[i].bofKind).size() + sheets[i].records.size() + eof().size();
    }
    QByteArray stream = bof(biff8, 5) + globals + bound + eof();
    for (const Sheet& s : sheets)
        stream += bof(biff8, s.bofKind) + s.records + eof();
    return stream;
}

// A compound file (version 3, 512-byte sectors) with one stream of that name: sector 0 the FAT,
// sector 1 the directory, the stream from sector 2 on, padded with zero bytes to 4,096 so that
// it lies in the FAT's sectors.
inline QByteArray compoundFile(const QString& streamName, QByteArray stream) {
    if (stream.size() < 4096)
        stream += QByteArray(4096 - stream.size(), 0);
    const quint32 sectors = quint32((stream.size() + 511) / 512);
    stream += QByteArray(qsizetype(sectors) * 512 - stream.size(), 0);

    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, 0) + u16(0x3E) +
                        u16(3) + u16(0xFFFE) + u16(9) + u16(6) + QByteArray(10, 0) + u32(1) +
                        u32(1) + u32(0) + u32(4096) + u32(0xFFFFFFFE) + u32(0) + u32(0xFFFFFFFE) +
                        u32(0) + u32(0);
    while (header.size() < 512)
        header += u32(0xFFFFFFFF);

    QByteArray fat = u32(0xFFFFFFFD) + u32(0xFFFFFFFE);
    for (quint32 s = 0; s < sectors; ++s)
        fat += u32(s + 1 < sectors ? s + 3 : 0xFFFFFFFE);
    while (fat.size() < 512)
        fat += u32(0xFFFFFFFF);

    auto entry = [](const QString& name, quint32 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name) + u16(0);
        e += QByteArray(64 - e.size(), 0);
        e += u16(quint32(name.isEmpty() ? 0 : 2 * (name.size() + 1))) + u8(type) + u8(1) +
             u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(child) + QByteArray(16 + 4 + 16, 0) +
             u32(start) + u32(size) + u32(0);
        return e;
    };
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0) +
                     entry(streamName, 2, 0xFFFFFFFF, 2, quint32(stream.size())) +
                     entry(QString(), 0, 0xFFFFFFFF, 0xFFFFFFFF, 0) +
                     entry(QString(), 0, 0xFFFFFFFF, 0xFFFFFFFF, 0);
    return header + fat + dir + stream;
}

} // namespace xlsbuilder
