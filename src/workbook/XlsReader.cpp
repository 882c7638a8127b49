#include "workbook/XlsReader.h"

#include "core/Errors.h"
#include "workbook/CellDisplay.h"
#include "workbook/CompoundFile.h"
#include "workbook/ReadBudget.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <freexl.h>

#include <algorithm>
#include <vector>

namespace {

QString freexlMessage(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("文件无法打开");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return QStringLiteral("文件头已损坏");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("文件不完整或已损坏");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有Excel工作簿");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("其中的文字无法转换");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件严重损坏");
    default:
        return QStringLiteral("FreeXL 错误 %1").arg(code);
    }
}

// What FreeXL does not tell of an .xls workbook, read from the workbook stream itself.
quint32 le16(const QByteArray& b, qsizetype at) {
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}
quint32 le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// A BIFF8 string at `at`: a 16-bit count of characters, option flags, then the characters, one
// byte (Latin-1) or two (UTF-16) each. Characters past the end of the record (continued in a
// record of their own) are left out.
QString biffString(const QByteArray& b, qsizetype at, qsizetype end) {
    if (at + 3 > end)
        return QString();
    const qsizetype count = le16(b, at);
    const quint8 flags = quint8(b[at + 2]);
    at += 3;
    if (flags & 0x08)
        at += 2; // the count of rich text runs
    if (flags & 0x04)
        at += 4; // the size of the phonetic block
    QString out;
    if (flags & 0x01) {
        for (qsizetype i = 0; i < count && at + 2 * i + 2 <= end; ++i)
            out += QChar(static_cast<char16_t>(le16(b, at + 2 * i)));
    } else if (at < end) {
        out = QString::fromLatin1(b.constData() + at, std::min(count, end - at));
    }
    return out;
}

QString xlsErrorText(quint8 code) {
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

struct XlsGlobals {
    int activeTab = -1;                // the first WINDOW1 record's itabCur; -1: none
    bool biff8 = false;                // Excel 97-2003, the layout the cell records below need
    bool from1904 = false;             // DATEMODE
    std::vector<quint32> sheetOffsets; // BOUNDSHEET: where each sheet's records begin
    std::vector<DateKind> cellFormats; // XF: what each cell format shows of a number
};

XlsGlobals readXlsGlobals(const QByteArray& stream) {
    XlsGlobals g;
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint32 type = le16(stream, at);
        const quint32 len = le16(stream, at + 2);
        const qsizetype body = at + 4;
        const qsizetype end = body + len;
        if (end > stream.size())
            break;
        if (at == 0)
            g.biff8 = type == 0x0809 && len >= 2 && le16(stream, body) == 0x0600;
        else if (type == 0x000A)
            break; // the end of the workbook globals
        if (type == 0x003D && len >= 12 && g.activeTab < 0)
            g.activeTab = static_cast<int>(le16(stream, body + 10));
        else if (type == 0x0022 && len >= 2)
            g.from1904 = le16(stream, body) == 1;
        else if (type == 0x041E && len >= 2 && g.biff8)
            codes.insert(int(le16(stream, body)), biffString(stream, body + 2, end));
        else if (type == 0x00E0 && len >= 4)
            formatIds.push_back(int(le16(stream, body + 2)));
        else if (type == 0x0085 && len >= 4)
            g.sheetOffsets.push_back(le32(stream, body));
        at = end;
    }
    g.cellFormats.reserve(formatIds.size());
    for (int id : formatIds)
        g.cellFormats.push_back(NumberFormatDateKind(id, codes.value(id)));
    return g;
}

// The cells of a sheet that FreeXL reads as empty: formula cells, whose last computed value the
// file keeps with the formula (a number, a boolean, an error, or text in the STRING record
// that follows), and boolean and error constants. Keyed by row * 256 + column, from 0.
QHash<quint32, QString> xlsValueCells(const QByteArray& stream, const XlsGlobals& g, int tab,
                                      ReadBudget& budget) {
    QHash<quint32, QString> cells;
    if (!g.biff8 || tab < 0 || size_t(tab) >= g.sheetOffsets.size())
        return cells;
    auto put = [&](quint32 key, QString text) {
        if (text.isEmpty())
            return;
        budget.chargeText(text);
        cells.insert(key, std::move(text));
    };
    int depth = 0; // charts embedded in the sheet bring BOF ... EOF of their own
    bool pending = false;
    quint32 pendingKey = 0;
    for (qsizetype at = g.sheetOffsets[size_t(tab)]; at + 4 <= stream.size();) {
        const quint32 type = le16(stream, at);
        const quint32 len = le16(stream, at + 2);
        const qsizetype body = at + 4;
        const qsizetype end = body + len;
        if (end > stream.size())
            break;
        at = end;
        if (type == 0x0809) {
            ++depth;
            continue;
        }
        if (depth == 0)
            break; // no sheet begins here
        if (type == 0x000A) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        if (type == 0x0006 && len >= 20) { // FORMULA
            const quint32 row = le16(stream, body);
            const quint32 col = le16(stream, body + 2);
            const quint32 xf = le16(stream, body + 4);
            const quint32 key = row * 256 + (col & 0xFF);
            pending = false;
            if (col > 0xFF)
                continue;
            if (le16(stream, body + 12) == 0xFFFF) {
                switch (quint8(stream[body + 6])) {
                case 0: // text, in the STRING record that follows
                    pending = true;
                    pendingKey = key;
                    break;
                case 1:
                    put(key, stream[body + 8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                    break;
                case 2:
                    put(key, xlsErrorText(quint8(stream[body + 8])));
                    break;
                default: // empty text
                    break;
                }
                continue;
            }
            const double value = qFromLittleEndian<double>(stream.constData() + body + 6);
            QString text;
            if (xf < g.cellFormats.size())
                text = DateCellText(value, g.cellFormats[xf], g.from1904);
            put(key, text.isEmpty() ? NumberCellText(value) : text);
        } else if (type == 0x0207 && pending) { // STRING
            pending = false;
            put(pendingKey, biffString(stream, body, end));
        } else if (type == 0x0205 && len >= 8) { // BOOLERR
            const quint32 col = le16(stream, body + 2);
            if (col > 0xFF)
                continue;
            const quint32 key = le16(stream, body) * 256 + col;
            const quint8 value = quint8(stream[body + 6]);
            put(key, stream[body + 7] ? xlsErrorText(value)
                     : value          ? QStringLiteral("TRUE")
                                      : QStringLiteral("FALSE"));
        }
    }
    return cells;
}

class XlsHandle {
public:
    ~XlsHandle() {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

} // namespace

SheetCells ReadXlsActiveSheet(const QString& path, ReadBudget& budget) {
    const CompoundFile compound(path, budget);
    XlsHandle xls;
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (rc != FREEXL_OK)
        WorkbookDamaged(path, freexlMessage(rc));
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw EWorkbookError(QStringLiteral("工作簿 %1 有密码保护").arg(WorkbookDisplayPath(path)));
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK ||
        sheetCount == 0)
        WorkbookDamaged(path, QStringLiteral("工作簿中没有工作表"));
    budget.charge(compound.workbookSize());
    const QByteArray stream = compound.workbookStream(compound.workbookSize());
    const XlsGlobals globals = readXlsGlobals(stream);
    int tab = globals.activeTab;
    if (tab < 0 || tab >= static_cast<int>(sheetCount))
        tab = 0;
    rc = freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(tab));
    if (rc != FREEXL_OK)
        WorkbookDamaged(path, freexlMessage(rc));
    const QHash<quint32, QString> valueCells = xlsValueCells(stream, globals, tab, budget);

    SheetCells sheet;
    const char* sheetName = nullptr;
    if (freexl_get_worksheet_name(xls.handle, static_cast<unsigned short>(tab), &sheetName) ==
            FREEXL_OK &&
        sheetName)
        sheet.setName(QString::fromUtf8(sheetName));
    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(xls.handle, &rows, &cols);
    if (rc != FREEXL_OK)
        WorkbookDamaged(path, freexlMessage(rc));
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned int>(kWorkbookMaxRows); ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            QString text;
            if (!valueCells.isEmpty() && r < 65536 && c < 256) {
                const auto found = valueCells.constFind(r * 256 + c);
                if (found != valueCells.constEnd()) {
                    text = *found;
                    budget.chargeText(text);
                    sheet.setCell(static_cast<int>(r) + 1, c + 1, std::move(text));
                    continue;
                }
            }
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = NumberCellText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty()) {
                budget.chargeText(text);
                sheet.setCell(static_cast<int>(r) + 1, c + 1, std::move(text));
            }
        }
    }
    sheet.finish();
    return sheet;
}