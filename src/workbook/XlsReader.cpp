#include "workbook/XlsReader.h"

#include "core/Errors.h"
#include "workbook/BiffRecords.h"
#include "workbook/CellDisplay.h"
#include "workbook/CompoundFile.h"
#include "workbook/ReadBudget.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// What BOUNDSHEET and the substream's BOF call a worksheet.
constexpr quint32 kWorksheetType = 0;
constexpr quint32 kWorksheetBof = 0x0010;

QString xlsErrorText(quint32 code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QString();
    }
}

// An RK number: a double's upper 30 bits or a 30-bit integer, possibly divided by 100.
double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

struct SheetEntry {
    QString name;
    quint32 offset = 0; // where its BOF record is, as BOUNDSHEET says
    quint32 type = 0;   // 0 worksheet, 1 macro sheet, 2 chart, 6 module
};

// What the workbook globals say, the first substream of the stream.
struct XlsGlobals {
    bool biff8 = false; // Excel 97-2003; else Excel 5.0/95, its texts in the code page
    bool encrypted = false;
    bool from1904 = false;
    int activeTab = -1; // the first WINDOW1 record's itabCur; -1: none
    std::vector<SheetEntry> sheets;
    std::vector<DateKind> cellFormats; // XF: what each cell format shows of a number
    std::vector<QString> shared;       // SST
    std::vector<qsizetype> substreams; // where each substream after the globals begins
    int codePage = 1252;               // CODEPAGE, for the texts of Excel 5.0/95
};

std::vector<QString> readSharedStrings(BiffPieces& in, qint64 bytes, ReadBudget& budget) {
    std::vector<QString> strings;
    in.u32(); // how many cells show them
    const quint32 unique = in.u32();
    // Room for no more than the records could hold (a string takes three bytes at least), and
    // no more than a list needs up front: beyond that, each string held is charged as it comes.
    strings.reserve(size_t(std::min<qint64>({qint64(unique), bytes / 3, qint64(1) << 16})));
    for (quint32 i = 0; i < unique && in.ok() && !in.atEnd(); ++i) {
        strings.push_back(in.unicodeString(2));
        budget.chargeText(strings.back());
    }
    return strings;
}

XlsGlobals readGlobals(QByteArrayView stream, const QString& path, ReadBudget& budget) {
    XlsGlobals g;
    BiffRecords records(stream, 0);
    BiffRecord r;
    if (!records.next(&r) || r.type != biff::kBof || r.body.size() < 4)
        WorkbookDamaged(path, QStringLiteral("工作簿流的开头不是 Excel 5.0 或更新版本的记录"));
    g.biff8 = BiffU16(r.body.data()) >= 0x0600;

    BiffCodePage codePage;
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    bool inGlobals = true;
    while (inGlobals && records.next(&r)) {
        const char* b = r.body.data();
        const qsizetype len = r.body.size();
        switch (r.type) {
        case biff::kEof:
            inGlobals = false;
            break;
        case biff::kFilePass:
            g.encrypted = true;
            break;
        case biff::kCodePage:
            if (len >= 2) {
                g.codePage = int(BiffU16(b));
                codePage.set(g.codePage);
            }
            break;
        case biff::kDateMode:
            if (len >= 2)
                g.from1904 = BiffU16(b) == 1;
            break;
        case biff::kWindow1:
            if (len >= 12 && g.activeTab < 0)
                g.activeTab = int(BiffU16(b + 10));
            break;
        case biff::kFormat:
            if (len >= 3) {
                BiffPieces in(r.body.sliced(2));
                const QString code = g.biff8 ? in.unicodeString(2) : in.byteString(1, codePage);
                budget.chargeText(code);
                codes.insert(int(BiffU16(b)), code);
            }
            break;
        case biff::kXf:
            if (len >= 4) {
                budget.charge(qint64(sizeof(int) + sizeof(DateKind)));
                formatIds.push_back(int(BiffU16(b + 2)));
            }
            break;
        case biff::kBoundSheet:
            if (len >= 7) {
                BiffPieces in(r.body.sliced(6));
                SheetEntry sheet;
                sheet.offset = BiffU32(b);
                sheet.type = quint8(b[5]);
                sheet.name = g.biff8 ? in.unicodeString(1) : in.byteString(1, codePage);
                budget.chargeText(sheet.name);
                g.sheets.push_back(std::move(sheet));
            }
            break;
        case biff::kSst:
            if (g.biff8) {
                std::vector<QByteArrayView> pieces{r.body};
                qint64 bytes = r.body.size();
                for (QByteArrayView more : records.continuations()) {
                    pieces.push_back(more);
                    bytes += more.size();
                }
                BiffPieces in(std::move(pieces));
                g.shared = readSharedStrings(in, bytes, budget);
            }
            break;
        default:
            break;
        }
    }
    g.cellFormats.reserve(formatIds.size());
    for (int id : formatIds)
        g.cellFormats.push_back(NumberFormatDateKind(id, codes.value(id)));

    // The substreams that follow, in order: where BOUNDSHEET's offsets are wrong or missing,
    // the n-th of them is the n-th sheet, as spreadsheet programs read it.
    int depth = 0;
    while (records.next(&r)) {
        if (r.type == biff::kBof) {
            if (depth++ == 0)
                g.substreams.push_back(r.offset);
        } else if (r.type == biff::kEof && depth > 0) {
            --depth;
        }
    }
    if (g.sheets.empty()) {
        // No BOUNDSHEET records: the substreams are the sheets, named as a spreadsheet would.
        for (size_t i = 0; i < g.substreams.size(); ++i) {
            SheetEntry sheet;
            sheet.name = QStringLiteral("Sheet%1").arg(i + 1);
            sheet.offset = quint32(g.substreams[i]);
            budget.chargeText(sheet.name);
            g.sheets.push_back(std::move(sheet));
        }
    }
    return g;
}

// Where sheet i's BOF record is, and what kind of sheet that BOF begins (0 when none is found).
qsizetype sheetStart(QByteArrayView stream, const XlsGlobals& g, size_t i, quint32* bofType) {
    auto bofAt = [&](qsizetype at) {
        return at >= 0 && at + 8 <= stream.size() && BiffU16(stream.data() + at) == biff::kBof &&
               BiffU16(stream.data() + at + 2) >= 4;
    };
    qsizetype at = g.sheets[i].offset;
    if (!bofAt(at))
        at = i < g.substreams.size() ? g.substreams[i] : -1;
    if (!bofAt(at)) {
        *bofType = 0;
        return -1;
    }
    *bofType = BiffU16(stream.data() + at + 6);
    return at;
}

class CellReader {
public:
    CellReader(const XlsGlobals& g, SheetCells& sheet, ReadBudget& budget, const QString& path)
        : m_g(g), m_sheet(sheet), m_budget(budget), m_path(path) {
        m_codePage.set(g.codePage);
    }

    void read(QByteArrayView stream, qsizetype start) {
        BiffRecords records(stream, start);
        BiffRecord r;
        int depth = 0; // charts embedded in the sheet bring BOF ... EOF of their own
        while (records.next(&r)) {
            if (r.type == biff::kBof) {
                ++depth;
                continue;
            }
            if (depth == 0)
                break; // no sheet begins here
            if (r.type == biff::kEof) {
                if (--depth == 0)
                    break;
                continue;
            }
            if (depth == 1)
                record(r, records);
        }
    }

private:
    void put(quint32 row, quint32 col, QString text, bool shared = false) {
        if (text.isEmpty())
            return;
        // A shared string's text is held once, however many cells show it.
        m_budget.charge(shared ? kCellCost : kCellCost + 2 * qint64(text.size()));
        m_sheet.setCell(int(row) + 1, int(col) + 1, std::move(text));
    }

    void number(quint32 row, quint32 col, quint32 xf, double value) {
        QString text;
        if (xf < m_g.cellFormats.size())
            text = DateCellText(value, m_g.cellFormats[xf], m_g.from1904);
        put(row, col, text.isEmpty() ? NumberCellText(value) : text);
    }

    QString text(BiffPieces& in) {
        return m_g.biff8 ? in.unicodeString(2) : in.byteString(2, m_codePage);
    }

    void record(const BiffRecord& r, BiffRecords& records) {
        const char* b = r.body.data();
        const qsizetype len = r.body.size();
        if (r.type == biff::kString) {
            // The text result of the formula just read; a long one goes on in CONTINUE records.
            if (!m_pending)
                return;
            m_pending = false;
            std::vector<QByteArrayView> pieces{r.body};
            for (QByteArrayView more : records.continuations())
                pieces.push_back(more);
            BiffPieces in(std::move(pieces));
            put(m_pendingRow, m_pendingCol, text(in));
            return;
        }
        if (len < 6)
            return;
        const quint32 row = BiffU16(b);
        const quint32 col = BiffU16(b + 2);
        const quint32 xf = BiffU16(b + 4);
        switch (r.type) {
        case biff::kLabelSst:
            if (len >= 10) {
                const quint32 index = BiffU32(b + 6);
                if (index >= m_g.shared.size())
                    WorkbookDamaged(m_path, QStringLiteral("共享字符串 %1 不存在").arg(index));
                put(row, col, m_g.shared[index], true);
            }
            break;
        case biff::kLabel:
        case biff::kRString: {
            BiffPieces in(r.body.sliced(6));
            put(row, col, text(in));
            break;
        }
        case biff::kNumber:
            if (len >= 14)
                number(row, col, xf, qFromLittleEndian<double>(b + 6));
            break;
        case biff::kRk:
            if (len >= 10)
                number(row, col, xf, rkValue(BiffU32(b + 6)));
            break;
        case biff::kMulRk:
            // Columns col, col + 1, ... each with its format and RK number; the last column
            // closes the record.
            for (qsizetype at = 4, c = col; at + 6 <= len - 2; at += 6, ++c)
                number(row, quint32(c), BiffU16(b + at), rkValue(BiffU32(b + at + 2)));
            break;
        case biff::kBoolErr:
            if (len >= 8) {
                const quint32 value = quint8(b[6]);
                put(row, col,
                    b[7]    ? xlsErrorText(value)
                    : value ? QStringLiteral("TRUE")
                            : QStringLiteral("FALSE"));
            }
            break;
        case biff::kFormula:
        case biff::kFormula3:
        case biff::kFormula4:
            m_pending = false;
            if (len < 20)
                break;
            if (BiffU16(b + 12) != 0xFFFF) {
                number(row, col, xf, qFromLittleEndian<double>(b + 6));
                break;
            }
            switch (quint8(b[6])) {
            case 0: // text, in the STRING record that follows
                m_pending = true;
                m_pendingRow = row;
                m_pendingCol = col;
                break;
            case 1:
                put(row, col, b[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                break;
            case 2:
                put(row, col, xlsErrorText(quint8(b[8])));
                break;
            default: // empty text
                break;
            }
            break;
        default:
            break;
        }
    }

    const XlsGlobals& m_g;
    SheetCells& m_sheet;
    ReadBudget& m_budget;
    QString m_path;
    BiffCodePage m_codePage;
    bool m_pending = false;
    quint32 m_pendingRow = 0;
    quint32 m_pendingCol = 0;
};

} // namespace

SheetCells ReadXlsActiveSheet(const QString& path, ReadBudget& budget) {
    const CompoundFile compound(path, budget);
    budget.charge(compound.workbookSize());
    const QByteArray stream = compound.workbookStream(compound.workbookSize());
    const XlsGlobals g = readGlobals(stream, path, budget);
    if (g.encrypted)
        throw EWorkbookError(QStringLiteral("工作簿 %1 有密码保护").arg(WorkbookDisplayPath(path)));

    // The sheet the workbook opens on, or the first worksheet when that is a chart or some
    // other kind of sheet.
    const size_t count = g.sheets.size();
    auto worksheetAt = [&](size_t i, qsizetype* start) {
        quint32 bofType = 0;
        *start = sheetStart(stream, g, i, &bofType);
        return *start >= 0 && g.sheets[i].type == kWorksheetType && bofType == kWorksheetBof;
    };
    const size_t active = g.activeTab >= 0 && size_t(g.activeTab) < count ? size_t(g.activeTab) : 0;
    qsizetype start = -1;
    size_t tab = active;
    if (count == 0 || !worksheetAt(active, &start)) {
        tab = 0;
        while (tab < count && !worksheetAt(tab, &start))
            ++tab;
        if (tab == count)
            WorkbookDamaged(path, QStringLiteral("工作簿中没有工作表"));
    }

    SheetCells sheet;
    sheet.setName(g.sheets[tab].name);
    if (tab != active)
        sheet.setNote(NotWorksheetNote(g.sheets[active].name, sheet.name()));
    CellReader(g, sheet, budget, path).read(stream, start);
    sheet.finish();
    return sheet;
}
