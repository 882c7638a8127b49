#pragma once
// Hand-made .xlsx packages for the reader's tests: a sheet part (and shared strings) written as
// given, stored uncompressed in a minimal zip, so that a test can build a workbook of any shape
// (rows out of order, cells without references, huge texts) without committing it.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

namespace xlsxbuilder {

inline quint32 crc32(const QByteArray& data) {
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void put16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, quint32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A zip of stored parts, written to path.
inline bool writeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& parts) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray central;
    quint32 offset = 0;
    for (const auto& [name, data] : parts) {
        const quint32 crc = crc32(data);
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0);
        put16(local, 0); // stored
        put16(local, 0);
        put16(local, 0);
        put32(local, crc);
        put32(local, quint32(data.size()));
        put32(local, quint32(data.size()));
        put16(local, quint32(name.size()));
        put16(local, 0);
        local += name;
        f.write(local);
        f.write(data);
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, quint32(data.size()));
        put32(central, quint32(data.size()));
        put16(central, quint32(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
        offset += quint32(local.size() + data.size());
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(parts.size()));
    put16(end, quint32(parts.size()));
    put32(end, quint32(central.size()));
    put32(end, offset);
    put16(end, 0);
    f.write(central);
    f.write(end);
    return f.error() == QFile::NoError;
}

// A workbook of one sheet: the sheetData's inner XML, and the shared strings' <si> items.
inline bool writeWorkbook(const QString& path, const QByteArray& sheetData,
                          const QByteArray& sharedItems = QByteArray()) {
    QList<QPair<QByteArray, QByteArray>> parts{
        {"xl/workbook.xml",
         "<workbook "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"x/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}};
    if (!sharedItems.isEmpty())
        parts.append({"xl/sharedStrings.xml", "<sst>" + sharedItems + "</sst>"});
    return writeZip(path, parts);
}

} // namespace xlsxbuilder
