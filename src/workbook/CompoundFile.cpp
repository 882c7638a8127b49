/*
 * Reads a compound file (OLE2) into memory and, in check(), validates it far enough to locate one
 * workbook stream. check() reads the header, gathers the FAT from the header's list and the DIFAT
 * chain, and reads the directory. It then loads the mini stream and mini FAT and records the
 * chosen stream's sector chain and how many of its bytes exist. Every FAT, DIFAT and chain sector
 * is marked in the shared m_owned, so a sector claimed twice by any structure fails as damage.
 * workbookStream() later joins the recorded chain back into bytes, from the mini stream or from
 * whole sectors.
 */
#include "workbook/CompoundFile.h"

#include "core/Errors.h"
#include "workbook/ReadBudget.h"

#include <QFile>

#include <algorithm>

CompoundFile::CompoundFile(const QString& path, ReadBudget& budget) : m_path(path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EWorkbookError(QStringLiteral("无法打开工作簿 %1：%2")
                                 .arg(WorkbookDisplayPath(path), f.errorString()));
    // The whole file size is charged to the budget before anything is read.
    budget.charge(f.size());
    m_data = f.readAll();
    check();
}

void CompoundFile::fail(const QString& why) const {
    WorkbookDamaged(m_path, why);
}

QByteArray CompoundFile::workbookStream(qint64 limit) const {
    // The result is capped by both the recorded readable size and the caller's limit.
    const qint64 wanted = std::min<qint64>(m_workbookSize, limit);
    QByteArray out;
    if (m_workbookInMini) {
        for (quint32 s : m_workbookChain) {
            if (out.size() >= wanted)
                break;
            // Mini sectors are 64-byte slices of the mini stream: sector 3 is bytes 192 to 255,
            // and the last one may be shorter.
            out += m_miniStream.mid(qsizetype(s) * 64, 64);
        }
    } else {
        for (quint32 s : m_workbookChain) {
            if (out.size() >= wanted)
                break;
            out += sector(s);
        }
    }
    // Sectors are appended whole, so the tail past the wanted size is cut off.
    out.truncate(wanted);
    return out;
}

// Follows the FAT from start until the end-of-chain mark. With bytes given, it stops once enough
// sectors cover them: with 512-byte sectors and 1000 bytes it takes 2. With cut given, a chain
// that runs past the file after at least one good sector stops there and sets *cut; otherwise the
// chain fails.
std::vector<quint32> CompoundFile::chain(quint32 start, const char* what, qint64 bytes, bool* cut) {
    const qint64 sectorSize = qint64(1) << m_shift;
    std::vector<quint32> out;
    for (quint32 s = start; s != kEndOfChain; s = m_fat[s]) {
        if (bytes >= 0 && qint64(out.size()) * sectorSize >= bytes)
            break; // the stream is whole: where the chain goes on is never read
        // Checking against m_fat.size() before the loop's next m_fat[s] keeps the lookup within
        // the table.
        if (s >= m_readableCount || s >= m_fat.size()) {
            if (cut && !out.empty()) {
                *cut = true; // a file cut short: read up to its end
                break;
            }
            fail(QStringLiteral("%1的扇区链超出文件").arg(QString::fromUtf8(what)));
        }
        // Because m_owned is shared across every chain, this catches both a loop and two
        // structures sharing a sector.
        if (m_owned[s])
            fail(QStringLiteral("%1的扇区链重复或成环").arg(QString::fromUtf8(what)));
        m_owned[s] = true;
        out.push_back(s);
    }
    return out;
}

void CompoundFile::check() {
    // The file needs at least a full 512-byte header that starts with the compound file signature.
    if (m_data.size() < 512 || !m_data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        fail(QStringLiteral("文件头已损坏"));
    const quint32 major = u16(0x1A);
    m_shift = u16(0x1E);
    // Only two layouts are accepted: version 3 with 512-byte sectors (shift 9) and version 4 with
    // 4096-byte sectors (shift 12). The byte order mark must be 0xFFFE, and the mini sector shift
    // must be 6, matching the 64-byte mini sectors used below.
    if (u16(0x1C) != 0xFFFE || !((major == 3 && m_shift == 9) || (major == 4 && m_shift == 12)) ||
        u16(0x20) != 6)
        fail(QStringLiteral("文件头的扇区大小无效"));
    // Streams smaller than this cutoff live in the mini stream; see the choice of chain below.
    m_cutoff = u32(0x38);
    if (m_cutoff != 4096)
        fail(QStringLiteral("文件头已损坏"));
    const qint64 sectorSize = qint64(1) << m_shift;
    if (m_data.size() < 2 * sectorSize)
        fail(QStringLiteral("文件不完整"));
    // Worked example: with 512-byte sectors, a 5000-byte file gives 5000 / 512 - 1 = 8 whole
    // sectors. The 392 bytes left over make a 9th sector that is readable only as far as the file
    // goes.
    m_sectorCount = quint32(m_data.size() / sectorSize - 1); // whole sectors after the header
    // A file cut short may end inside a sector: a stream may still be read up to there.
    m_readableCount = m_sectorCount + (m_data.size() % sectorSize ? 1 : 0);
    m_owned.assign(m_readableCount, false);
    const quint32 perSector = quint32(sectorSize / 4);

    // The FAT's sectors: 109 in the header, then the DIFAT's chain.
    const quint32 fatCount = u32(0x2C);
    if (fatCount == 0 || fatCount > m_sectorCount)
        fail(QStringLiteral("分配表的大小无效"));
    std::vector<quint32> fatSectors;
    // The header itself holds up to 109 FAT sector numbers, starting at 0x4C.
    for (quint32 i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(u32(0x4C + 4 * i));
    quint32 difat = u32(0x44);
    // Each DIFAT sector holds perSector - 1 FAT sector numbers (127 with 512-byte sectors), and
    // its last entry names the next DIFAT sector. The bound on n and the ownership check both stop
    // a looping chain.
    for (quint32 n = 0; fatSectors.size() < fatCount; ++n) {
        if (difat >= m_sectorCount || m_owned[difat] || n >= m_sectorCount)
            fail(QStringLiteral("分配表的索引损坏"));
        m_owned[difat] = true;
        const qsizetype at = offset(difat);
        for (quint32 i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(at + 4 * i));
        difat = u32(at + 4 * (perSector - 1));
    }
    m_fat.reserve(size_t(fatCount) * perSector);
    for (quint32 s : fatSectors) {
        // FAT sectors must be whole ones (below m_sectorCount, not m_readableCount) and claimed by
        // nothing else.
        if (s >= m_sectorCount || m_owned[s])
            fail(QStringLiteral("分配表的扇区无效"));
        m_owned[s] = true;
        const qsizetype at = offset(s);
        for (quint32 i = 0; i < perSector; ++i)
            m_fat.push_back(u32(at + 4 * i));
    }

    // The directory: 128-byte entries, the root first.
    QByteArray dir;
    // The directory chain has no size bound; it runs to its end-of-chain mark.
    for (quint32 s : chain(u32(0x30), "目录"))
        dir += sector(s);
    // A trailing partial entry is ignored.
    const qsizetype entries = dir.size() / 128;
    if (entries == 0)
        fail(QStringLiteral("目录是空的"));
    auto d16 = [&](qsizetype at) {
        return quint32(quint8(dir[at])) | quint32(quint8(dir[at + 1])) << 8;
    };
    auto d32 = [&](qsizetype at) { return d16(at) | d16(at + 2) << 16; };
    struct Stream {
        QString name;
        quint32 start;
        quint32 size;
    };
    std::vector<Stream> streams;
    quint32 rootStart = kEndOfChain;
    quint32 rootSize = 0;
    for (qsizetype e = 0; e < entries; ++e) {
        const qsizetype at = e * 128;
        const quint32 nameBytes = d16(at + 0x40);
        const quint32 type = quint8(dir[at + 0x42]);
        // Entry types: 0 is unused, 1 a storage, 2 a stream and 5 the root; 3 and 4 are rejected
        // along with anything above 5.
        if (nameBytes > 64 || nameBytes % 2 != 0 || type > 5 || type == 3 || type == 4)
            fail(QStringLiteral("目录项 %1 无效").arg(e));
        // The left, right and child links at 0x44, 0x48 and 0x4C must each be free or name an
        // existing entry.
        for (qsizetype link = 0x44; link <= 0x4C; link += 4) {
            const quint32 id = d32(at + link);
            if (id != kFree && qsizetype(id) >= entries)
                fail(QStringLiteral("目录项 %1 无效").arg(e));
        }
        // Entry 0 must be the root, and no other entry may be one.
        if ((e == 0) != (type == 5))
            fail(QStringLiteral("目录的根项无效"));
        if (type == 0)
            continue;
        // The root's name is never used (writers differ in it); a stream's must be whole.
        if (type != 5 && (nameBytes < 2 || d16(at + nameBytes - 2) != 0))
            fail(QStringLiteral("目录项 %1 的名称无效").arg(e));
        const quint32 size = d32(at + 0x78);
        // In version 4 the size is 64 bits, and a nonzero high half is refused.
        if (major == 4 && d32(at + 0x7C) != 0)
            fail(QStringLiteral("目录项 %1 的大小无效").arg(e));
        if (type == 5) {
            rootStart = d32(at + 0x74);
            rootSize = size;
        } else if (type == 2) {
            QString name;
            // The name is built from the UTF-16 units before the terminator.
            for (quint32 i = 0; i + 2 < nameBytes; i += 2)
                name += QChar(static_cast<char16_t>(d16(at + i)));
            streams.push_back({name, d32(at + 0x74), size});
        }
    }

    // The mini stream (in the root's chain) and the mini FAT that chains its 64-byte sectors.
    if (rootSize > 0) {
        bool cut = false;
        // The mini stream may end early in a cut file; otherwise its chain must cover rootSize.
        const std::vector<quint32> sectors = chain(rootStart, "迷你流", rootSize, &cut);
        if (!cut && qint64(sectors.size()) * sectorSize < rootSize)
            fail(QStringLiteral("迷你流比记录的短"));
        for (quint32 s : sectors)
            m_miniStream += sector(s);
        m_miniStream.truncate(rootSize);
    }
    std::vector<quint32> miniFat;
    // The mini FAT is optional. Its last sector may be partial in a cut file, so reading stops at
    // the end of the data.
    if (u32(0x3C) != kEndOfChain) {
        for (quint32 s : chain(u32(0x3C), "迷你分配表")) {
            const qsizetype at = offset(s);
            for (quint32 i = 0; i < perSector && at + 4 * i + 4 <= m_data.size(); ++i)
                miniFat.push_back(u32(at + 4 * i));
        }
    }

    // The workbook: "Workbook" (Excel 97-2003) before "Book" (Excel 5.0/95), the names
    // compared without regard to case, as spreadsheet programs compare them. Other streams
    // are never read.
    const Stream* workbook = nullptr;
    // Names are tried in priority order, so "Workbook" wins even when "Book" comes first in the
    // directory.
    for (const char* name : {"Workbook", "Book"}) {
        for (const Stream& st : streams) {
            if (!workbook && st.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                workbook = &st;
        }
    }
    if (!workbook)
        fail(QStringLiteral("文件中没有Excel工作簿"));

    // Its chain covers its size, or runs past the end of a file cut short: then the stream is
    // read up to there.
    const Stream& st = *workbook;
    bool cut = false;
    qint64 available = 0;
    // A small stream is chained through the mini FAT, with separate ownership marks for mini
    // sectors. A size of 0 takes no sector at all.
    if (st.size < m_cutoff) {
        const quint32 miniCount = quint32((m_miniStream.size() + 63) / 64);
        std::vector<bool> miniOwned(miniCount, false);
        for (quint32 s = st.size == 0 ? kEndOfChain : st.start;
             s != kEndOfChain && available < st.size; s = miniFat[s]) {
            if (s >= miniCount || s >= miniFat.size()) {
                // A bad first mini sector fails; a bad later one means the mini stream was cut,
                // and reading stops there.
                if (m_workbookChain.empty())
                    fail(QStringLiteral("流“%1”的扇区链无效").arg(st.name));
                cut = true;
                break;
            }
            if (miniOwned[s])
                fail(QStringLiteral("流“%1”的扇区链重复或成环").arg(st.name));
            miniOwned[s] = true;
            m_workbookChain.push_back(s);
            // Counts only the bytes that exist: with a 200-byte mini stream, sector 3 adds min(64,
            // 200 - 192) = 8.
            available += std::min<qint64>(64, m_miniStream.size() - qint64(s) * 64);
        }
    } else {
        m_workbookChain = chain(st.start, "工作簿流", st.size, &cut);
        for (quint32 s : m_workbookChain)
            available += std::min<qint64>(sectorSize, m_data.size() - offset(s));
    }
    // Unless the file was cut short, a chain that holds fewer bytes than the directory records is
    // damage.
    if (!cut && available < st.size)
        fail(QStringLiteral("流“%1”比记录的短").arg(st.name));
    m_workbookSize = quint32(std::min<qint64>(available, st.size));
    // workbookStream() reads this to choose between the mini stream and whole sectors.
    m_workbookInMini = st.size < m_cutoff;
}
