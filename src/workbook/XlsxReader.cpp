/*
 * Reads the active sheet of an .xlsx package into SheetCells. ReadXlsxActiveSheet first finds the
 * workbook part through the root relationships and takes the sheet list, active tab and date
 * system from it. Through the workbook's relationships it then reads the shared strings
 * (readSharedStrings), the date kinds of the cell formats (readDateStyles), and last the sheet's
 * cells (readSheet). readSheet streams the sheet with XmlScanner, tracks the implied row and
 * column for cells without a reference, and turns each value into the text the spreadsheet shows.
 * Strings, styles and cells are charged to the one ReadBudget as they are kept.
 */
#include "workbook/XlsxReader.h"

#include "core/Errors.h"
#include "workbook/CellDisplay.h"
#include "workbook/ReadBudget.h"
#include "workbook/XlsxPackage.h"
#include "workbook/XmlScanner.h"

#include <QXmlStreamReader>

#include <charconv>
#include <vector>

namespace {

// Undoes the escape of characters XML cannot carry: "_x000D_" is a carriage return and
// "_x005F_" a literal underscore.
QString unescapeText(QString text) {
    // Text without "_x" cannot hold an escape, so it is returned untouched.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape is "_x", four hex digits and "_", seven characters in all. "_x000D_" gives
        // code 0x0D, and i then skips past the closing underscore. Anything that fails the hex
        // parse is copied as written.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The text of a string item (<si> or <is>) whose start tag was just read: its own <t> or the
// <t> of its runs, without the phonetic hints (<rPh>, <phoneticPr>).
QString readStringItem(XmlScanner& xml) {
    QString text;
    // Start tags other than <t> and the phonetic ones raise depth (runs, their properties), so the
    // loop stops only at the end tag that closes the item itself. The text of every <t> is joined
    // in order.
    for (int depth = 1; depth > 0;) {
        switch (xml.next()) {
        case XmlScanner::StartTag:
            if (xml.nameIs("t"))
                text += xml.elementText();
            else if (xml.nameIs("rPh") || xml.nameIs("phoneticPr"))
                xml.skipElement();
            else
                ++depth;
            break;
        case XmlScanner::EndTag:
            --depth;
            break;
        case XmlScanner::End:
            xml.fail(QStringLiteral("部件在字符串中间结束"));
        default:
            break;
        }
    }
    // Escapes are undone once, on the joined text of all runs.
    return unescapeText(std::move(text));
}

std::vector<QString> readSharedStrings(const XlsxPackage& zip, const QString& path,
                                       const QString& part, ReadBudget& budget) {
    std::vector<QString> strings;
    const QByteArray data = zip.read(part);
    XmlScanner xml(data, path, part);
    for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::End;) {
        if (t == XmlScanner::StartTag && xml.nameIs("si")) {
            // Each <si> is stored at its position, which is the index a cell's "s" value names.
            strings.push_back(readStringItem(xml));
            budget.chargeText(strings.back());
        } else if (t == XmlScanner::EmptyTag && xml.nameIs("si")) {
            // An empty <si/> still takes a slot, so later indices stay aligned. It is charged one
            // cell's cost.
            strings.emplace_back();
            budget.charge(kCellCost);
        } else if (t == XmlScanner::StartTag && xml.nameIs("sst")) {
            const char* b = nullptr;
            const char* e = nullptr;
            if (xml.attribute("uniqueCount", &b, &e)) {
                // uniqueCount only sizes the reserve, and strings are pushed as they are found. A
                // count above data.size()/5, such as 1000000 in a 4 kB part, is ignored.
                const int unique = QByteArrayView(b, e - b).toInt();
                // Only as many as the part could hold: "<si/>" is five bytes.
                if (unique > 0 && unique <= data.size() / 5)
                    strings.reserve(static_cast<size_t>(unique));
            }
        }
    }
    return strings;
}

// "BC12" → column 55, row 12. Either part may be missing (0 then).
bool parseCellRef(const char* b, const char* e, int* row, int* col) {
    // Letters are read in base 26 with A=1, so "BC" is 2×26+3 = 55. Dollar signs of absolute
    // references are skipped, and the first other character starts the row.
    long long c = 0;
    for (; b < e; ++b) {
        const char ch = *b;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else if (ch != '$')
            break;
        // Checked after each letter, so a long run of letters cannot overflow c.
        if (c > kWorkbookMaxCols)
            return false;
    }
    long long r = 0;
    for (; b < e; ++b) {
        const char ch = *b;
        if (ch == '$')
            continue;
        // Any character after the digits that is not a digit or '$', such as a letter after the
        // row, makes the reference invalid.
        if (ch < '0' || ch > '9')
            return false;
        r = r * 10 + (ch - '0');
        if (r > kWorkbookMaxRows)
            return false;
    }
    *row = static_cast<int>(r);
    *col = static_cast<int>(c);
    return true;
}

enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date };

CellType cellType(QByteArrayView t) {
    if (t.isEmpty() || t == "n")
        return CellType::Number;
    if (t == "s")
        return CellType::SharedString;
    if (t == "inlineStr")
        return CellType::InlineString;
    if (t == "b")
        return CellType::Boolean;
    if (t == "e")
        return CellType::Error;
    if (t == "d")
        return CellType::Date;
    return CellType::FormulaString; // "str", or unknown: the value as written
}

// The text of a number as written in a cell's value.
QString numberText(QByteArrayView v) {
    // Fast path: "-123" and "0" come back as written. "007", "1.5", "-0" or a 16-digit number go
    // through from_chars and NumberCellText.
    v = v.trimmed();
    // Whole numbers of up to 15 digits without a leading zero are already their shortest text.
    if (!v.isEmpty() && v.size() <= 16) {
        qsizetype i = v[0] == '-' ? 1 : 0;
        bool plain = i < v.size() && v.size() - i <= 15 && (v[i] != '0' || v.size() == i + 1);
        for (qsizetype k = i; plain && k < v.size(); ++k)
            plain = v[k] >= '0' && v[k] <= '9';
        if (plain && v != "-0")
            return QString::fromLatin1(v.data(), v.size());
    }
    double d = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
    // Text that from_chars cannot take whole, such as "1e" or a leading "+", is shown as written.
    if (res.ec != std::errc() || res.ptr != v.data() + v.size())
        return QString::fromUtf8(v.data(), v.size());
    return NumberCellText(d);
}

// What the sheet needs of a workbook's styles: for each cell format (a cell's "s"), whether
// it shows numbers as dates, and the date system.
struct DateStyles {
    // Entry k is the date kind of the k-th <xf> in <cellXfs>, which is what a cell's s="k" names.
    std::vector<DateKind> cellFormats;
    bool from1904 = false;
};

DateStyles readDateStyles(const XlsxPackage& zip, const QString& path, const QString& part,
                          ReadBudget& budget) {
    DateStyles styles;
    // An xf names its format only by id. An id without a <numFmt> is passed to
    // NumberFormatDateKind with an empty code.
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    QXmlStreamReader xml(zip.read(part));
    // Only xfs inside <cellXfs> are counted, because those in <cellStyleXfs> would shift the
    // indices that cells use.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            const QString code = a.value(QLatin1String("formatCode")).toString();
            budget.chargeText(code);
            codes.insert(a.value(QLatin1String("numFmtId")).toInt(), code);
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            // Each xf is charged for the id kept now and for the DateKind built from it later.
            budget.charge(qint64(sizeof(int) + sizeof(DateKind)));
            formatIds.push_back(a.value(QLatin1String("numFmtId")).toInt());
        }
    }
    if (xml.hasError())
        WorkbookDamaged(path, QStringLiteral("%1：%2").arg(part, xml.errorString()));
    styles.cellFormats.reserve(formatIds.size());
    for (int id : formatIds)
        styles.cellFormats.push_back(NumberFormatDateKind(id, codes.value(id)));
    return styles;
}

void readSheet(const QByteArray& data, const std::vector<QString>& shared, const DateStyles& styles,
               const QString& path, const QString& part, SheetCells& sheet, ReadBudget& budget) {
    XmlScanner xml(data, path, part);
    // row and col hold the position of the last row and cell seen. A row or cell without "r" takes
    // the next row, or the next column in the current row.
    int row = 0;
    int col = 0;
    bool inSheetData = false;
    bool done = false;
    const char* b = nullptr;
    const char* e = nullptr;

    while (!done) {
        const XmlScanner::Token token = xml.next();
        if (token == XmlScanner::End)
            break;
        // Everything before <sheetData> is skipped. A self-closing <sheetData/> ends the scan with
        // no cells.
        if (!inSheetData) {
            if (xml.nameIs("sheetData")) {
                if (token == XmlScanner::StartTag)
                    inSheetData = true;
                else if (token == XmlScanner::EmptyTag)
                    done = true;
            }
            continue;
        }
        if (token == XmlScanner::EndTag) {
            if (xml.nameIs("sheetData"))
                done = true;
            continue;
        }
        if (token != XmlScanner::StartTag && token != XmlScanner::EmptyTag)
            continue;
        if (xml.nameIs("row")) {
            int r = row + 1;
            if (xml.attribute("r", &b, &e)) {
                bool ok = false;
                r = QByteArrayView(b, e - b).toInt(&ok);
                if (!ok || r < 1 || r > kWorkbookMaxRows)
                    xml.fail(QStringLiteral("行号“%1”无效").arg(QString::fromUtf8(b, e - b)));
            }
            // Also checked when r came from row + 1, which can pass the maximum.
            if (r > kWorkbookMaxRows)
                xml.fail(QStringLiteral("超过 %1 行").arg(kWorkbookMaxRows));
            row = r;
            // col restarts, so the first cell of a row without references lands in column 1.
            col = 0;
            continue;
        }
        if (!xml.nameIs("c")) {
            if (token == XmlScanner::StartTag)
                xml.skipElement();
            continue;
        }
        int cr = 0;
        int cc = 0;
        // An empty r="" counts as missing. A reference with only a row takes the column from the
        // position: after cell C5, r="7" gives D7.
        if (xml.attribute("r", &b, &e) && b != e && !parseCellRef(b, e, &cr, &cc))
            xml.fail(QStringLiteral("单元格引用“%1”无效").arg(QString::fromUtf8(b, e - b)));
        if (cc == 0)
            cc = col + 1;
        // A cell that comes before any <row> is put in row 1.
        if (cr == 0)
            cr = row == 0 ? 1 : row;
        if (cc > kWorkbookMaxCols)
            xml.fail(QStringLiteral("超过 %1 列").arg(kWorkbookMaxCols));
        row = cr;
        col = cc;
        const CellType type =
            xml.attribute("t", &b, &e) ? cellType(QByteArrayView(b, e - b)) : CellType::Number;
        DateKind dateKind = DateKind::None;
        // The style is looked up only for numbers. An "s" outside cellFormats leaves the cell a
        // plain number.
        if (type == CellType::Number && xml.attribute("s", &b, &e)) {
            bool ok = false;
            const qlonglong s = QByteArrayView(b, e - b).toLongLong(&ok);
            if (ok && s >= 0 && s < qlonglong(styles.cellFormats.size()))
                dateKind = styles.cellFormats[size_t(s)];
        }
        // The position has still advanced, so the next cell without "r" comes after this one.
        if (token == XmlScanner::EmptyTag)
            continue; // a styled empty cell

        // The cell's children: <v> value, <is> inline string, <f> formula (skipped).
        QString text;
        QByteArrayView raw; // the value of a number, shared string or boolean, as bytes
        QByteArray decoded;
        bool hasValue = false;
        // Each child branch consumes its element whole, so depth falls to zero at the cell's own
        // end tag.
        for (int depth = 1; depth > 0;) {
            switch (xml.next()) {
            case XmlScanner::StartTag:
                if (xml.nameIs("v")) {
                    hasValue = true;
                    if (type == CellType::Number || type == CellType::SharedString ||
                        type == CellType::Boolean) {
                        // Values of these types are plain ASCII: take the bytes.
                        if (xml.next() == XmlScanner::Text) {
                            raw = QByteArrayView(xml.textBegin(), xml.textEnd() - xml.textBegin());
                            // When the text is not plain (it holds "&#49;", for example), the
                            // decoded UTF-8 goes into decoded and raw points at it, so raw is
                            // valid only while decoded lives.
                            if (!xml.textIsPlain()) {
                                decoded = xml.decode(xml.textBegin(), xml.textEnd()).toUtf8();
                                raw = decoded;
                            }
                            if (xml.next() != XmlScanner::EndTag)
                                xml.fail(QStringLiteral("值中有多余的标记"));
                        }
                        // else: the end tag of an empty <v></v> was read
                    } else {
                        // Formula strings, errors and dates keep their whole text, which may hold
                        // any characters.
                        text = xml.elementText();
                    }
                } else if (xml.nameIs("is")) {
                    hasValue = true;
                    text = readStringItem(xml);
                } else {
                    xml.skipElement();
                }
                break;
            case XmlScanner::EndTag:
                --depth;
                break;
            case XmlScanner::End:
                xml.fail(QStringLiteral("部件在单元格中间结束"));
            default:
                break;
            }
        }
        // A cell with only a formula and no cached value, or only unknown children, is not stored.
        if (!hasValue)
            continue;
        switch (type) {
        case CellType::Number:
            // A date style turns the serial into date text, using the 1904 system when the
            // workbook does. A value that from_chars cannot take whole falls back to numberText.
            if (dateKind != DateKind::None) {
                double d = 0;
                const QByteArrayView v = raw.trimmed();
                const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
                if (res.ec == std::errc() && res.ptr == v.data() + v.size())
                    text = DateCellText(d, dateKind, styles.from1904);
            }
            if (text.isEmpty())
                text = raw.trimmed().isEmpty() ? QString() : numberText(raw);
            break;
        case CellType::SharedString: {
            bool ok = false;
            const qlonglong i = raw.trimmed().toLongLong(&ok);
            // A shared-string index that is not a number or lies outside the table fails the read.
            if (!ok || i < 0 || i >= static_cast<qlonglong>(shared.size()))
                xml.fail(QStringLiteral("共享字符串 %1 不存在").arg(QString::fromUtf8(raw)));
            text = shared[static_cast<size_t>(i)];
            break;
        }
        case CellType::Boolean:
            // Only "0" shows FALSE; "1" and any other value show TRUE.
            text = raw.trimmed() == "0" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
            break;
        case CellType::InlineString:
            break; // already unescaped
        case CellType::FormulaString:
        case CellType::Error:
        case CellType::Date:
            text = unescapeText(std::move(text));
            break;
        }
        // Cells whose text ends up empty are neither set nor charged. Other cells pay for their
        // own UTF-16 text, so a five-character formula result costs kCellCost + 10.
        if (!text.isEmpty()) {
            // A shared string's text is held once, however many cells show it.
            budget.charge(type == CellType::SharedString ? kCellCost
                                                         : kCellCost + 2 * qint64(text.size()));
            sheet.setCell(row, col, std::move(text));
        }
    }
    // Reaching the end of the part while still inside <sheetData> means the part was cut off.
    if (inSheetData && !done)
        xml.fail(QStringLiteral("部件在工作表数据中间结束"));
}

} // namespace

SheetCells ReadXlsxActiveSheet(const QString& path, ReadBudget& budget) {
    // The package keeps the zip open for the whole read and closes it when this function returns
    // or leaves by an exception.
    XlsxPackage zip(path, budget);

    // The package's main part, the workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // With an empty part name the root "_rels/.rels" is read. The first internal officeDocument
    // target is the workbook; when there is none, "xl/workbook.xml" is used.
    for (const Relationship& rel : readRelationships(zip, path, QString())) {
        if (typeIs(rel, QLatin1String("officeDocument")) && !rel.external) {
            workbookPart = rel.target;
            break;
        }
    }
    if (!zip.has(workbookPart))
        WorkbookDamaged(path, QStringLiteral("其中没有工作簿部件"));

    // The sheets in tab order and the tab the workbook opens on.
    struct SheetEntry {
        QString name;
        QString relId;
    };
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    bool from1904 = false;
    {
        QXmlStreamReader xml(zip.read(workbookPart));
        // Only the first <workbookView> gives the active tab. A missing, negative or non-numeric
        // activeTab keeps tab 0.
        bool firstView = true;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("workbookView") && firstView) {
                firstView = false;
                bool ok = false;
                const int tab = xml.attributes().value(QLatin1String("activeTab")).toInt(&ok);
                if (ok && tab >= 0)
                    activeTab = tab;
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                // Any value other than "1" or "true", or a missing attribute, leaves the 1900 date
                // system.
                from1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = xml.attributes();
                QString relId;
                // The id is matched by its local name, so r:id is found whatever prefix its
                // namespace has.
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == QLatin1String("id"))
                        relId = attr.value().toString();
                sheets.push_back({a.value(QLatin1String("name")).toString(), relId});
            }
        }
        if (xml.hasError())
            WorkbookDamaged(path, QStringLiteral("%1：%2").arg(workbookPart, xml.errorString()));
    }
    if (sheets.empty())
        WorkbookDamaged(path, QStringLiteral("工作簿中没有工作表"));
    // An activeTab past the last sheet falls back to the first sheet.
    if (activeTab >= static_cast<int>(sheets.size()))
        activeTab = 0;

    const QHash<QString, Relationship> rels = readRelationships(zip, path, workbookPart);
    // The sheet's relationship must exist, be internal and point to a part the package holds;
    // otherwise the workbook is refused as damaged.
    auto sheetPart = [&](const SheetEntry& entry) {
        const auto rel = rels.constFind(entry.relId);
        if (rel == rels.constEnd() || rel->external || !zip.has(rel->target))
            WorkbookDamaged(path, QStringLiteral("缺少工作表“%1”").arg(entry.name));
        return *rel;
    };
    // The sheet the workbook opens on, or the first worksheet when that is a chart sheet (or
    // another sheet without cells).
    const SheetEntry* active = &sheets[static_cast<size_t>(activeTab)];
    Relationship sheetRel = sheetPart(*active);
    QString note;
    // Only the active sheet goes through sheetPart. In the fallback search, sheets with missing or
    // external relationships are passed over rather than refused.
    if (!typeIs(sheetRel, QLatin1String("worksheet"))) {
        const SheetEntry* chart = active;
        active = nullptr;
        for (const SheetEntry& entry : sheets) {
            const auto rel = rels.constFind(entry.relId);
            if (rel != rels.constEnd() && !rel->external && zip.has(rel->target) &&
                typeIs(*rel, QLatin1String("worksheet"))) {
                active = &entry;
                sheetRel = *rel;
                break;
            }
        }
        if (!active)
            WorkbookDamaged(path, QStringLiteral("工作簿中没有工作表"));
        note = NotWorksheetNote(chart->name, active->name);
    }

    std::vector<QString> shared;
    QString sharedPart;
    // The last internal sharedStrings relationship wins. Without one the usual part name is tried,
    // and with neither there are no shared strings, so any "s" cell fails.
    for (const Relationship& rel : rels)
        if (typeIs(rel, QLatin1String("sharedStrings")) && !rel.external)
            sharedPart = rel.target;
    if (sharedPart.isEmpty() && zip.has(QStringLiteral("xl/sharedStrings.xml")))
        sharedPart = QStringLiteral("xl/sharedStrings.xml");
    if (!sharedPart.isEmpty() && zip.has(sharedPart))
        shared = readSharedStrings(zip, path, sharedPart, budget);

    QString stylesPart;
    for (const Relationship& rel : rels)
        if (typeIs(rel, QLatin1String("styles")) && !rel.external)
            stylesPart = rel.target;
    // Without a styles part, cellFormats stays empty and no number is shown as a date.
    if (stylesPart.isEmpty())
        stylesPart = QStringLiteral("xl/styles.xml");
    DateStyles styles;
    if (zip.has(stylesPart))
        styles = readDateStyles(zip, path, stylesPart, budget);
    // Set after readDateStyles, because its result would otherwise replace this with false.
    styles.from1904 = from1904;

    SheetCells sheet;
    sheet.setName(active->name);
    sheet.setNote(note);
    // Shared strings and styles are read before the sheet, because readSheet resolves each cell
    // against them as it goes.
    readSheet(zip.read(sheetRel.target), shared, styles, path, sheetRel.target, sheet, budget);
    sheet.finish();
    return sheet;
}
