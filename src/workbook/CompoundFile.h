#pragma once
// The compound file (OLE2) that holds an .xls workbook, checked before its workbook stream is
// read: the header (signature, byte order, sector size and shift, mini sector size), the FAT as
// the DIFAT lists it, the directory, the mini FAT, the mini stream and the workbook stream's
// chain. Every sector a chain names lies in the file and no sector belongs to two chains (so
// no chain loops). As spreadsheet programs read them, stream names are compared without regard
// to case, and a chain that runs past the end of a file cut short is read up to that end; a
// chain is followed only as far as its stream's size. Anything else is refused as damaged.

#include <QByteArray>
#include <QString>

#include <vector>

class ReadBudget;

class CompoundFile {
public:
    // Reads the file at path (charged to the budget) and checks it.
    CompoundFile(const QString& path, ReadBudget& budget);

    // The workbook stream's size: what its directory entry says, or less in a file cut short.
    qint64 workbookSize() const { return m_workbookSize; }

    // The workbook stream's first bytes, up to limit.
    QByteArray workbookStream(qint64 limit) const;

private:
    static constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
    static constexpr quint32 kFree = 0xFFFFFFFFu;

    [[noreturn]] void fail(const QString& why) const;

    quint32 u16(qsizetype at) const {
        return quint32(quint8(m_data[at])) | quint32(quint8(m_data[at + 1])) << 8;
    }
    quint32 u32(qsizetype at) const { return u16(at) | u16(at + 2) << 16; }
    qsizetype offset(quint32 sector) const { return (qsizetype(sector) + 1) << m_shift; }
    QByteArray sector(quint32 s) const { return m_data.mid(offset(s), qsizetype(1) << m_shift); }

    // The sectors of a chain through the FAT, each free of every other chain; with a size, no
    // more than cover it. With cut, a chain that leaves the file after its first sector ends
    // there and *cut is set; otherwise that is an error.
    std::vector<quint32> chain(quint32 start, const char* what, qint64 bytes = -1,
                               bool* cut = nullptr);
    void check();

    QString m_path;
    QByteArray m_data;
    quint32 m_shift = 9;
    quint32 m_cutoff = 4096;
    quint32 m_sectorCount = 0;   // whole sectors after the header
    quint32 m_readableCount = 0; // and a last one cut short
    std::vector<quint32> m_fat;
    std::vector<bool> m_owned; // sectors that belong to a structure or chain already
    QByteArray m_miniStream;
    std::vector<quint32> m_workbookChain;
    quint32 m_workbookSize = 0;
    bool m_workbookInMini = false;
};
