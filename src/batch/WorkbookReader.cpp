/*
 * Reads the sheet a workbook opens on into a SheetCells table of texts, taking the .xlsx or the
 * .xls path by the file's first bytes. For .xlsx, relationship parts lead from the package to the
 * workbook, its active sheet, the shared strings and the styles, and the large sheet and string
 * parts are read by the byte-level XmlScanner. For .xls, CompoundFile checks the whole container
 * before FreeXL opens it, and the raw workbook stream supplies what FreeXL does not give: the
 * active tab, date formats and formula results. One Budget per read is charged for every part
 * inflated, text kept and cell stored, and throws EWorkbookError once the total passes the limit.
 * Cells may arrive in any order through setCell, and finish() must run before cell() is used,
 * since lookups rely on the order it restores.
 */
#include "batch/WorkbookReader.h"

#include "core/Errors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QtEndian>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

// ---- SheetCells ---------------------------------------------------------------------------

namespace {
// Returned by reference for every missing cell, so it must outlive every SheetCells.
const QString kNoText;
// Cells beyond these bounds are dropped by setCell and rejected as damaged by readSheet.
constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;
} // namespace

// Relies on m_rows being sorted by row with no duplicates, which holds after finish().
const SheetCells::Row* SheetCells::findRow(int row) const {
    if (m_rows.empty())
        return nullptr;
    // Rows are usually consecutive from the first one: try the direct place first.
    const qsizetype guess = static_cast<qsizetype>(row) - m_rows.front().row;
    if (guess >= 0 && guess < static_cast<qsizetype>(m_rows.size()) &&
        m_rows[static_cast<size_t>(guess)].row == row)
        return &m_rows[static_cast<size_t>(guess)];
    // A gap in the rows makes the guess miss, and then a binary search finds the row.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row& r, int value) { return r.row < value; });
    return it != m_rows.end() && it->row == row ? &*it : nullptr;
}

// A column below 1, a missing row or a missing column all give the shared empty text.
const QString& SheetCells::cell(int row, int col) const {
    if (col < 1)
        return kNoText;
    const Row* r = findRow(row);
    if (!r)
        return kNoText;
    const std::vector<Cell>& cells = r->cells;
    // A row filled from column A on holds column c at place c - 1.
    const size_t guess = static_cast<size_t>(col - 1);
    if (guess < cells.size() && cells[guess].col == col)
        return cells[guess].text;
    // Cells are sorted by column with no duplicates after finish(), so the binary search is exact.
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int value) { return c.col < value; });
    return it != cells.end() && it->col == col ? it->text : kNoText;
}

void SheetCells::setCell(int row, int col, QString text) {
    // Out-of-range places are ignored without an error.
    if (row < 1 || col < 1 || row > kMaxRow || col > kMaxCol)
        return;
    // Consecutive cells of one row go into the same Row; a row that returns after another row
    // starts a new Row, which finish() later merges into the first.
    if (m_rows.empty() || m_rows.back().row != row) {
        // A row number above the last one keeps the list sorted; only a lower or equal one breaks
        // the order.
        if (!m_rows.empty() && m_rows.back().row > row)
            m_sorted = false; // a row comes again, or out of order: finish() merges
        m_rows.push_back({row, {}, true});
    }
    Row& target = m_rows.back();
    // A column equal to or before the last one marks the row for sorting and deduplicating in
    // finish().
    if (!target.cells.empty() && target.cells.back().col >= col)
        target.sorted = false;
    target.cells.push_back({col, std::move(text)});
    // A raw count that includes duplicates; finish() recounts it.
    ++m_cellCount;
    m_maxRow = std::max(m_maxRow, row);
    m_maxCol = std::max(m_maxCol, col);
}

// Must run once all cells are written and before any lookup: it sorts rows and cells and drops
// duplicates, and does nothing costly when everything already came in order.
void SheetCells::finish() {
    if (!m_sorted) {
        // A stable sort keeps the pieces of one row in the order they were written, so the merge
        // below and the later-wins rule stay right.
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.row < b.row; });
        // The pieces of a row written more than once join, in the order they came.
        std::vector<Row> merged;
        merged.reserve(m_rows.size());
        for (Row& r : m_rows) {
            if (merged.empty() || merged.back().row != r.row) {
                merged.push_back(std::move(r));
                continue;
            }
            Row& into = merged.back();
            // The merged row stays marked sorted only if the new piece was sorted and begins after
            // the column the row already ended on.
            if (!r.sorted || (!r.cells.empty() && !into.cells.empty() &&
                              r.cells.front().col <= into.cells.back().col))
                into.sorted = false;
            for (Cell& c : r.cells)
                into.cells.push_back(std::move(c));
        }
        m_rows.swap(merged);
        m_sorted = true;
    }
    // Recounted after duplicates are removed, so the count is of distinct places.
    m_cellCount = 0;
    for (Row& r : m_rows) {
        if (!r.sorted) {
            // Stable, so cells with the same column stay in the order they were written.
            std::stable_sort(r.cells.begin(), r.cells.end(),
                             [](const Cell& a, const Cell& b) { return a.col < b.col; });
            // Of cells written twice, the later one holds.
            size_t kept = 0;
            // Only the last cell of each run of equal columns is kept: columns written as 3, 1, 3
            // sort to 1, 3, 3 and keep 1 and the second 3.
            for (size_t i = 0; i < r.cells.size(); ++i) {
                if (i + 1 < r.cells.size() && r.cells[i + 1].col == r.cells[i].col)
                    continue;
                if (kept != i)
                    r.cells[kept] = std::move(r.cells[i]);
                ++kept;
            }
            r.cells.resize(kept);
            r.sorted = true;
        }
        m_cellCount += static_cast<qint64>(r.cells.size());
    }
}

// ---- numbers ------------------------------------------------------------------------------

QString NumberCellText(double value) {
    // Infinities and NaN keep Qt's own text for them.
    if (!std::isfinite(value))
        return QString::number(value);
    // Equal to zero is true for -0 as well, so both come out as "0".
    if (value == 0)
        return QStringLiteral("0"); // also -0
    // A spreadsheet keeps 15 significant digits of a number and shows no more: the digits a
    // double carries beyond them (0.30000000000000004) are rounding noise.
    value = QString::number(value, 'g', 15).toDouble();
    const double magnitude = std::fabs(value);
    // Between 1e-6 and 1e21 the number is written out in fixed notation with its shortest digits,
    // e.g. 0.1 + 0.2 gives "0.3" and 1234567 gives "1234567"; outside that range it is written in
    // exponent form.
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Decides whether a number format shows dates, times or both: built-in ids by a fixed list, ids
// below 164 not listed as never, and custom ids by scanning their format code.
DateKind NumberFormatDateKind(int numFmtId, const QString& code) {
    if ((numFmtId >= 14 && numFmtId <= 17) || numFmtId == 27 || numFmtId == 36 ||
        (numFmtId >= 28 && numFmtId <= 31) || (numFmtId >= 50 && numFmtId <= 54) ||
        numFmtId == 57 || numFmtId == 58)
        return DateKind::Date;
    if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) ||
        (numFmtId >= 45 && numFmtId <= 47) || numFmtId == 55 || numFmtId == 56)
        return DateKind::Time;
    if (numFmtId == 22)
        return DateKind::DateTime;
    // Ids below 164 that are not listed above show plain numbers, whatever code the file gives
    // them.
    if (numFmtId < 164)
        return DateKind::None; // the other built-in formats, whatever code a file gives them
    // date, time and month record which letters the scan has seen outside quotes, brackets and
    // escapes.
    bool date = false;
    bool time = false;
    bool month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        // Quoted literal text is skipped whole; an unclosed quote skips the rest of the code.
        if (c == QLatin1Char('"')) {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('[')) {
            // Colours, conditions and locales; "[h]", "[mm]", "[ss]" are elapsed time.
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            // The bracket counts as elapsed time only when it holds one letter repeated, so "[h]"
            // and "[mm]" do while "[Red]" is ignored.
            if (!inside.isEmpty() && (inside.count(inside[0]) == inside.size()) &&
                (inside[0] == QLatin1Char('h') || inside[0] == QLatin1Char('m') ||
                 inside[0] == QLatin1Char('s')))
                time = true;
            i = close < 0 ? code.size() : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // Skips the character that follows, which is shown rather than parsed.
            ++i; // an escaped character, a space as wide as one, a fill character
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            date = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            time = true;
        } else if (c == QLatin1Char('m')) {
            month = true;
        } else if (c == QLatin1Char('a') && code.mid(i, 5).toLower() == QLatin1String("am/pm")) {
            time = true;
            i += 4;
        }
    }
    // "yyyy-mm-dd" gives Date, "mm:ss" and "[h]:mm" give Time, "mmm" alone gives Date and
    // "yyyy-mm-dd hh:mm" gives DateTime.
    if (month && !time)
        date = true; // "mm" means minutes only next to hours or seconds
    return date && time ? DateKind::DateTime
           : date       ? DateKind::Date
           : time       ? DateKind::Time
                        : DateKind::None;
}

// Turns a date serial into its text by kind; an empty result means the caller shows the plain
// number instead.
QString DateCellText(double serial, DateKind kind, bool from1904) {
    // Spreadsheets show no date before their epoch or after 9999-12-31.
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    // To the second; a date alone shows the day the serial falls in.
    const qint64 seconds = kind == DateKind::Date ? qint64(std::floor(serial)) * 86400
                                                  : qint64(std::llround(serial * 86400));
    // The serial 0.5 with kind Time becomes 43200 seconds, that is day 0 and 12:00:00; with kind
    // Date, 45000.75 keeps only day 45000.
    qint64 days = seconds / 86400;
    const qint64 secondOfDay = seconds % 86400;
    QDate date;
    if (from1904)
        date = QDate(1904, 1, 1).addDays(days);
    else
        // Serial 60 is 1900-02-29, a day that never was but that the 1900 system counts.
        date = QDate(1899, 12, days < 61 ? 31 : 30).addDays(days);
    // Hours, minutes and seconds of the day, each padded to two digits.
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                             .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(secondOfDay % 60, 2, 10, QLatin1Char('0'));
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Date gives the day alone, Time the time alone, and DateTime both, separated by a space.
    switch (kind) {
    case DateKind::Date:
        return day;
    case DateKind::Time:
        return time;
    default:
        return day + QLatin1Char(' ') + time;
    }
}

namespace {

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Every damaged-file error goes through here, so all of them share one message form with the path
// in native separators.
[[noreturn]] void damaged(const QString& path, const QString& why) {
    throw EWorkbookError(
        QStringLiteral("工作簿 %1 已损坏或不是工作簿：%2").arg(displayPath(path), why));
}

// The cost of one cell held (its place in the row and its text's header) and of one place of
// the laid-out table, in bytes.
constexpr qint64 kCellCost = 48;
// Both costs are estimates used only for the budget and allocate nothing.
constexpr qint64 kTableCellCost = 24;

// One Budget follows one read from start to end; all parts, strings, cells and the final table
// layout are charged to it.
class Budget {
public:
    // What one workbook may inflate to in memory, all of it together: parts uncompressed,
    // texts, cells and the table that an import lays the sheet out in.
    Budget(const QString& path, qint64 limit) : m_path(path), m_limit(limit) {}
    // The total is raised before the check, so the charge that passes the limit is the one that
    // throws.
    void charge(qint64 bytes) {
        m_used += bytes;
        if (m_used > m_limit)
            throw EWorkbookError(
                QStringLiteral(
                    "工作簿太大：%1 展开后超过 %2 MB，无法读取；请把它拆成几个小一些的工作簿")
                    .arg(displayPath(m_path))
                    .arg(std::max<qint64>(m_limit >> 20, 1)));
    }
    // Negative once the limit has been passed.
    qint64 left() const { return m_limit - m_used; }
    // A text costs the fixed cell cost plus two bytes per UTF-16 unit: a 13-character ISBN costs
    // 48 + 26 = 74 bytes.
    void chargeText(const QString& text) { charge(kCellCost + 2 * qint64(text.size())); }

private:
    QString m_path;
    qint64 m_limit;
    qint64 m_used = 0;
};

// ---- .xlsx: the zip package ----------------------------------------------------------------

class ZipPackage {
public:
    // A file libzip cannot open as a zip archive is reported as damaged with libzip's own reason.
    ZipPackage(const QString& path, Budget& budget) : m_path(path), m_budget(budget) {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            damaged(path, why);
        }
    }
    // The archive is only ever read, so it is discarded rather than written back.
    ~ZipPackage() {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Part names are looked up without regard to case, both here and in read().
    bool has(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // The whole part, uncompressed; throws when it is missing or cannot be read.
    QByteArray read(const QString& name) const {
        // A missing part is damaged, not absent; callers check has() first for optional parts.
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            damaged(m_path, QStringLiteral("缺少部件 %1").arg(name));
        zip_stat_t st;
        zip_stat_init(&st);
        QByteArray data;
        // When the stat gives a size larger than what the budget has left, charging one byte more
        // than is left throws at once, before anything is inflated.
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE)) {
            // The size the part claims is checked before anything is inflated, and what is
            // inflated is charged as it comes, whatever the claim.
            if (st.size > zip_uint64_t(m_budget.left()))
                m_budget.charge(m_budget.left() + 1);
            // Reserving the stated size saves regrowing the buffer; the budget still counts the
            // bytes actually read.
            data.reserve(static_cast<qsizetype>(st.size));
        }
        zip_file_t* f = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!f)
            damaged(m_path, QStringLiteral("部件 %1 无法打开：%2")
                                .arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        // The part is inflated 64 KiB at a time.
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(f));
                zip_fclose(f);
                damaged(m_path, QStringLiteral("部件 %1 无法读取：%2").arg(name, why));
            }
            if (n == 0)
                break;
            // Going past the budget, or past what one QByteArray can hold, closes the part and
            // then forces the budget error; the close comes first because the throw leaves no
            // later chance.
            if (n > m_budget.left() || data.size() + n > (1ll << 31) - 64) {
                zip_fclose(f);
                m_budget.charge(m_budget.left() + 1);
            }
            m_budget.charge(n);
            data.append(buffer, static_cast<qsizetype>(n));
        }
        // Every path out of the loop closes the part handle before returning or throwing.
        zip_fclose(f);
        return data;
    }

private:
    QString m_path;
    Budget& m_budget;
    zip_t* m_zip = nullptr;
};

// A part name relative to the folder of the part that refers to it ("xl/workbook.xml" and
// "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml"; "/xl/x.xml" is absolute).
QString resolvePart(const QString& fromPart, const QString& target) {
    // An empty fromPart, as for the package's own relationships, leaves the target as given.
    QString joined;
    if (target.startsWith(QLatin1Char('/'))) {
        joined = target.mid(1);
    } else {
        const int slash = fromPart.lastIndexOf(QLatin1Char('/'));
        joined = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
    // Dot segments are removed; ".." above the top is dropped, so "xl/worksheets/../media/a.png"
    // gives "xl/media/a.png".
    QStringList out;
    for (const QString& seg : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(seg);
    }
    return out.join(QLatin1Char('/'));
}

// The relationships part that belongs to a part ("xl/workbook.xml" →
// "xl/_rels/workbook.xml.rels").
QString relsPartOf(const QString& part) {
    // An empty part gives "_rels/.rels", the relationships of the package itself.
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

// One entry of a relationships part; the hash that holds them is keyed by its Id.
struct Relationship {
    QString type;
    QString target; // resolved part name
    bool external = false;
};

// A part without a relationships part gets an empty hash, not an error.
QHash<QString, Relationship> readRelationships(const ZipPackage& zip, const QString& path,
                                               const QString& part) {
    QHash<QString, Relationship> rels;
    const QString relsPart = relsPartOf(part);
    if (!zip.has(relsPart))
        return rels;
    QXmlStreamReader xml(zip.read(relsPart));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            Relationship rel;
            rel.type = a.value(QLatin1String("Type")).toString();
            rel.external = a.value(QLatin1String("TargetMode")) == QLatin1String("External");
            rel.target = resolvePart(part, a.value(QLatin1String("Target")).toString());
            // Targets are resolved against the referring part; a repeated Id replaces the earlier
            // entry.
            rels.insert(a.value(QLatin1String("Id")).toString(), rel);
        }
    }
    if (xml.hasError())
        damaged(path, QStringLiteral("%1：%2").arg(relsPart, xml.errorString()));
    return rels;
}

// Matches the last segment of the relationship type, so any type ending in "/worksheet" counts as
// a worksheet.
bool typeIs(const Relationship& rel, QLatin1String lastSegment) {
    return rel.type.endsWith(QLatin1Char('/') + lastSegment);
}

// Undoes the escape of characters XML cannot carry: "_x000D_" is a carriage return and
// "_x005F_" a literal underscore.
QString unescapeText(QString text) {
    // Text without "_x" is returned unchanged without a copy.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs a full "_xHHHH_" with four hex digits between the marks; "_xZZZZ_" stays as
        // written.
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                // "_x005F_x000D_" becomes "_x000D_": the escaped underscore is emitted and
                // scanning resumes after it, so the following text is not read as a second escape.
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// ---- the sheet and shared-string parts ------------------------------------------------------
//
// These two parts hold nearly all of a workbook's bytes, so they are scanned directly on their
// UTF-8 bytes rather than through a general XML reader: start and end tags with their local
// names (any namespace prefix dropped), attributes, text with entity and character references,
// CDATA, comments and processing instructions. A part that ends inside a tag, a comment or the
// sheet's data is reported as damaged.

class XmlScanner {
public:
    // EmptyTag is a self-closing tag; EndTag and StartTag come in pairs.
    enum Token { StartTag, EndTag, EmptyTag, Text, End };

    // Holds pointers into data, which must stay alive and unchanged for as long as the scanner is
    // used.
    XmlScanner(const QByteArray& data, const QString& path, const QString& part)
        : m_p(data.constData()), m_end(data.constData() + data.size()), m_path(path), m_part(part) {
    }

    // Advances to the next tag or text run.
    Token next() {
        // Attributes belong only to the tag just read, so they are cleared for every token.
        m_attrBegin = m_attrEnd = nullptr;
        if (m_p >= m_end)
            return End;
        // A text run reaches up to the next '<' or to the end of the part.
        if (*m_p != '<') {
            const char* lt = static_cast<const char*>(memchr(m_p, '<', size_t(m_end - m_p)));
            m_textBegin = m_p;
            m_textEnd = lt ? lt : m_end;
            m_p = m_textEnd;
            m_cdata = false;
            return Text;
        }
        const char* p = m_p + 1;
        if (p < m_end && *p == '!') {
            if (startsWith(p, "!--"))
                return skipPast(p + 3, "-->") ? next() : End;
            if (startsWith(p, "![CDATA[")) {
                const char* close = find(p + 8, "]]>");
                if (!close)
                    fail(QStringLiteral("CDATA 段没有结束"));
                m_textBegin = p + 8;
                m_textEnd = close;
                m_p = close + 3;
                m_cdata = true;
                return Text;
            }
            // A "<!" that is neither a comment nor CDATA is skipped to the first '>'.
            return skipPast(p, ">") ? next() : End; // a declaration
        }
        if (p < m_end && *p == '?')
            return skipPast(p, "?>") ? next() : End;
        // An end tag's name starts after the slash.
        const bool endTag = p < m_end && *p == '/';
        if (endTag)
            ++p;
        const char* nameBegin = p;
        while (p < m_end && !isSpace(*p) && *p != '>' && *p != '/')
            ++p;
        // Only the local name is kept: "x:row" compares as "row".
        setName(nameBegin, p);
        const char* attrs = p;
        // The end of the tag, minding quoted attribute values.
        char quote = 0;
        // A '>' inside a quoted attribute value does not end the tag.
        while (p < m_end && (quote || *p != '>')) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            }
            ++p;
        }
        if (p >= m_end)
            fail(QStringLiteral("标记没有结束"));
        // A slash just before '>' makes the tag self-closing, and it is left out of the attribute
        // range.
        const bool empty = !endTag && p > attrs && p[-1] == '/';
        m_attrBegin = attrs;
        m_attrEnd = empty ? p - 1 : p;
        m_p = p + 1;
        return endTag ? EndTag : empty ? EmptyTag : StartTag;
    }

    // Compares the local name of the current tag with a string literal, whose array size includes
    // the closing NUL.
    template <size_t N> bool nameIs(const char (&name)[N]) const {
        return size_t(m_nameEnd - m_nameBegin) == N - 1 && memcmp(m_nameBegin, name, N - 1) == 0;
    }

    // An attribute's raw value by local name; false when the tag lacks it.
    template <size_t N>
    bool attribute(const char (&name)[N], const char** begin, const char** end) const {
        // Walks name="value" pairs in order and matches by local name, so "x:r" is found by "r";
        // the value is raw bytes with no entities resolved.
        const size_t n = N - 1;
        const char* p = m_attrBegin;
        while (p && p < m_attrEnd) {
            while (p < m_attrEnd && isSpace(*p))
                ++p;
            const char* an = p;
            while (p < m_attrEnd && *p != '=' && !isSpace(*p))
                ++p;
            const char* local = an;
            for (const char* q = an; q < p; ++q)
                if (*q == ':')
                    local = q + 1;
            const char* ae = p;
            while (p < m_attrEnd && (isSpace(*p) || *p == '='))
                ++p;
            // An attribute without a quoted value ends the search as if the name were absent.
            if (p >= m_attrEnd || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const char* vb = p;
            while (p < m_attrEnd && *p != quote)
                ++p;
            if (size_t(ae - local) == n && memcmp(local, name, n) == 0) {
                *begin = vb;
                *end = p;
                return true;
            }
            ++p;
        }
        return false;
    }

    // The current text run, references resolved, appended to out.
    void appendText(QString& out) const {
        // CDATA and text without '&' are converted directly; anything else goes through decode().
        if (m_cdata || !memchr(m_textBegin, '&', size_t(m_textEnd - m_textBegin)))
            out += QString::fromUtf8(m_textBegin, m_textEnd - m_textBegin);
        else
            out += decode(m_textBegin, m_textEnd);
    }
    const char* textBegin() const { return m_textBegin; }
    const char* textEnd() const { return m_textEnd; }
    // True when the raw bytes already are the text, with nothing to resolve.
    bool textIsPlain() const {
        return m_cdata || !memchr(m_textBegin, '&', size_t(m_textEnd - m_textBegin));
    }

    // Skips the element whose start tag was just read, with everything inside it.
    void skipElement() {
        // Start tags deepen, end tags return and self-closing tags change nothing; the end of the
        // part inside the element is damaged.
        for (int depth = 1; depth > 0;) {
            switch (next()) {
            case StartTag:
                ++depth;
                break;
            case EndTag:
                --depth;
                break;
            case End:
                fail(QStringLiteral("部件在元素中间结束"));
            default:
                break;
            }
        }
    }

    // The text of the element whose start tag was just read, child elements' texts included.
    QString elementText() {
        // Texts of nested elements are joined in document order.
        QString out;
        for (int depth = 1; depth > 0;) {
            switch (next()) {
            case StartTag:
                ++depth;
                break;
            case EndTag:
                --depth;
                break;
            case Text:
                appendText(out);
                break;
            case End:
                fail(QStringLiteral("部件在元素中间结束"));
            default:
                break;
            }
        }
        return out;
    }

    [[noreturn]] void fail(const QString& why) const {
        damaged(m_path, QStringLiteral("%1：%2").arg(m_part, why));
    }

    // Resolves the five predefined entities and numeric references; bytes are gathered and
    // converted from UTF-8 in pieces, so multi-byte characters are never split.
    static QString decode(const char* b, const char* e) {
        QByteArray bytes;
        bytes.reserve(e - b);
        QString out;
        auto flush = [&] {
            out += QString::fromUtf8(bytes);
            bytes.clear();
        };
        while (b < e) {
            if (*b != '&') {
                bytes.append(*b++);
                continue;
            }
            // The reference must end within 12 bytes of its '&'; otherwise the '&' is kept as a
            // plain character.
            const char* semi = static_cast<const char*>(memchr(b, ';', size_t(e - b)));
            if (!semi || semi - b > 12) {
                bytes.append(*b++);
                continue;
            }
            const QByteArrayView ref(b + 1, semi - b - 1);
            char plain = 0;
            if (ref == "lt")
                plain = '<';
            else if (ref == "gt")
                plain = '>';
            else if (ref == "amp")
                plain = '&';
            else if (ref == "quot")
                plain = '"';
            else if (ref == "apos")
                plain = '\'';
            if (plain) {
                bytes.append(plain);
            } else if (ref.startsWith('#')) {
                bool ok = false;
                const uint code = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')
                                      ? ref.sliced(2).toUInt(&ok, 16)
                                      : ref.sliced(1).toUInt(&ok, 10);
                // A reference that is not a number or lies above the last Unicode code point is
                // kept as written.
                if (!ok || code > 0x10FFFF) {
                    bytes.append(b, semi - b + 1);
                } else {
                    // The bytes gathered so far go out first, so the character lands in its place
                    // in the text.
                    flush();
                    const char32_t c = code;
                    out += QString::fromUcs4(&c, 1);
                }
            } else {
                bytes.append(b, semi - b + 1); // an unknown entity stays as written
            }
            b = semi + 1;
        }
        flush();
        return out;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool startsWith(const char* p, const char* s) const {
        const size_t n = strlen(s);
        return size_t(m_end - p) >= n && memcmp(p, s, n) == 0;
    }
    // Jumps from one first-character match to the next with memchr; nullptr when the string does
    // not occur before the end.
    const char* find(const char* from, const char* s) const {
        const size_t n = strlen(s);
        for (const char* p = from; p + n <= m_end; ++p) {
            p = static_cast<const char*>(memchr(p, s[0], size_t(m_end - p)));
            if (!p || p + n > m_end)
                return nullptr;
            if (memcmp(p, s, n) == 0)
                return p;
        }
        return nullptr;
    }
    // A missing closing string ends the part inside a tag and is reported as damaged.
    bool skipPast(const char* from, const char* s) {
        const char* at = find(from, s);
        if (!at)
            fail(QStringLiteral("标记没有结束"));
        m_p = at + strlen(s);
        return true;
    }
    // Keeps what follows the last colon, so any namespace prefix is dropped.
    void setName(const char* b, const char* e) {
        const char* local = b;
        for (const char* q = b; q < e; ++q)
            if (*q == ':')
                local = q + 1;
        m_nameBegin = local;
        m_nameEnd = e;
    }

    const char* m_p;
    const char* m_end;
    const char* m_nameBegin = nullptr;
    const char* m_nameEnd = nullptr;
    const char* m_attrBegin = nullptr;
    const char* m_attrEnd = nullptr;
    const char* m_textBegin = nullptr;
    const char* m_textEnd = nullptr;
    bool m_cdata = false;
    QString m_path;
    QString m_part;
};

// The text of a string item (<si> or <is>) whose start tag was just read: its own <t> or the
// <t> of its runs, without the phonetic hints (<rPh>, <phoneticPr>).
QString readStringItem(XmlScanner& xml) {
    // Texts of all <t> elements are joined, so rich-text runs become one plain string.
    QString text;
    for (int depth = 1; depth > 0;) {
        switch (xml.next()) {
        case XmlScanner::StartTag:
            // Other children such as <r> and <rPr> only deepen the walk, and the <t> inside them
            // is still found.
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
    return unescapeText(std::move(text));
}

// Strings are stored in document order, and that index is the number a cell of type "s" names.
std::vector<QString> readSharedStrings(const ZipPackage& zip, const QString& path,
                                       const QString& part, Budget& budget) {
    std::vector<QString> strings;
    const QByteArray data = zip.read(part);
    XmlScanner xml(data, path, part);
    // Only <si> and the <sst> header are looked at; every other token is passed over.
    for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::End;) {
        if (t == XmlScanner::StartTag && xml.nameIs("si")) {
            strings.push_back(readStringItem(xml));
            budget.chargeText(strings.back());
        } else if (t == XmlScanner::EmptyTag && xml.nameIs("si")) {
            strings.emplace_back();
            budget.charge(kCellCost);
        } else if (t == XmlScanner::StartTag && xml.nameIs("sst")) {
            const char* b = nullptr;
            const char* e = nullptr;
            // A missing, zero or oversized count only skips the reservation.
            if (xml.attribute("uniqueCount", &b, &e)) {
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
    // Letters are read as a base-26 column, in either case, with '$' ignored anywhere, and the
    // digits that follow as the row; a letter after the digits, as in "A1B", fails.
    long long c = 0;
    for (; b < e; ++b) {
        const char ch = *b;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else if (ch != '$')
            break;
        // Stops as soon as the column passes kMaxCol, before the value can overflow.
        if (c > kMaxCol)
            return false;
    }
    long long r = 0;
    for (; b < e; ++b) {
        const char ch = *b;
        if (ch == '$')
            continue;
        if (ch < '0' || ch > '9')
            return false;
        r = r * 10 + (ch - '0');
        // Likewise the row is checked against kMaxRow after each digit.
        if (r > kMaxRow)
            return false;
    }
    *row = static_cast<int>(r);
    *col = static_cast<int>(c);
    return true;
}

enum class CellType { Number, SharedString, InlineString, FormulaString, Boolean, Error, Date };

// A missing t attribute or "n" means a number.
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
    v = v.trimmed();
    // Whole numbers of up to 15 digits without a leading zero are already their shortest text.
    if (!v.isEmpty() && v.size() <= 16) {
        // The fast path takes "-42" or "123456789012345" as written; "007", "-0", decimals and
        // exponents go on to parsing.
        qsizetype i = v[0] == '-' ? 1 : 0;
        bool plain = i < v.size() && v.size() - i <= 15 && (v[i] != '0' || v.size() == i + 1);
        for (qsizetype k = i; plain && k < v.size(); ++k)
            plain = v[k] >= '0' && v[k] <= '9';
        if (plain && v != "-0")
            return QString::fromLatin1(v.data(), v.size());
    }
    // from_chars accepts exponents such as "1.5E3", giving "1500"; a leading '+', extra characters
    // or text that is not a number make the value come back as written.
    double d = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size())
        return QString::fromUtf8(v.data(), v.size());
    return NumberCellText(d);
}

// What the sheet needs of a workbook's styles: for each cell format (a cell's "s"), whether
// it shows numbers as dates, and the date system.
struct DateStyles {
    // Indexed by a cell's s attribute, in the order the cellXfs list gives the formats.
    std::vector<DateKind> cellFormats;
    bool from1904 = false;
};

// Reads the custom format codes and the cellXfs entries, then classifies each entry; from1904 is
// left for the caller to set.
DateStyles readDateStyles(const ZipPackage& zip, const QString& path, const QString& part,
                          Budget& budget) {
    DateStyles styles;
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    QXmlStreamReader xml(zip.read(part));
    // Only xf elements inside cellXfs are formats a cell can name; those in other lists are
    // skipped.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        // The end of cellXfs is seen before the start-element filter below, which would skip it.
        if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            const QString code = a.value(QLatin1String("formatCode")).toString();
            budget.chargeText(code);
            // Built-in ids have no code entry, so the lookup below gives an empty code, which
            // NumberFormatDateKind ignores for them.
            codes.insert(a.value(QLatin1String("numFmtId")).toInt(), code);
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            budget.charge(qint64(sizeof(int) + sizeof(DateKind)));
            formatIds.push_back(a.value(QLatin1String("numFmtId")).toInt());
        }
    }
    if (xml.hasError())
        damaged(path, QStringLiteral("%1：%2").arg(part, xml.errorString()));
    styles.cellFormats.reserve(formatIds.size());
    for (int id : formatIds)
        styles.cellFormats.push_back(NumberFormatDateKind(id, codes.value(id)));
    return styles;
}

// Writes each cell with a value of the sheet part into sheet, turning numbers, dates, shared
// strings and booleans into text; the shared strings and styles must already be read.
void readSheet(const QByteArray& data, const std::vector<QString>& shared, const DateStyles& styles,
               const QString& path, const QString& part, SheetCells& sheet, Budget& budget) {
    XmlScanner xml(data, path, part);
    // row and col are the last place written, so cells and rows without a reference follow on from
    // it.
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
        // Everything before sheetData is passed over; a self-closing sheetData means the sheet has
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
        // End tags other than sheetData's, such as </row>, mean nothing here.
        if (token == XmlScanner::EndTag) {
            if (xml.nameIs("sheetData"))
                done = true;
            continue;
        }
        if (token != XmlScanner::StartTag && token != XmlScanner::EmptyTag)
            continue;
        if (xml.nameIs("row")) {
            // A row without r is the one after the last; an r that is not a number from 1 to
            // kMaxRow is damaged.
            int r = row + 1;
            if (xml.attribute("r", &b, &e)) {
                bool ok = false;
                r = QByteArrayView(b, e - b).toInt(&ok);
                if (!ok || r < 1 || r > kMaxRow)
                    xml.fail(QStringLiteral("行号“%1”无效").arg(QString::fromUtf8(b, e - b)));
            }
            if (r > kMaxRow)
                xml.fail(QStringLiteral("超过 %1 行").arg(kMaxRow));
            row = r;
            col = 0;
            continue;
        }
        // Elements other than row and c inside sheetData are skipped whole.
        if (!xml.nameIs("c")) {
            if (token == XmlScanner::StartTag)
                xml.skipElement();
            continue;
        }
        int cr = 0;
        int cc = 0;
        if (xml.attribute("r", &b, &e) && b != e && !parseCellRef(b, e, &cr, &cc))
            xml.fail(QStringLiteral("单元格引用“%1”无效").arg(QString::fromUtf8(b, e - b)));
        // A cell without a column in its reference takes the column after the last cell, and one
        // without a row takes the current row, or row 1 when no row has been seen.
        if (cc == 0)
            cc = col + 1;
        if (cr == 0)
            cr = row == 0 ? 1 : row;
        if (cc > kMaxCol)
            xml.fail(QStringLiteral("超过 %1 列").arg(kMaxCol));
        row = cr;
        col = cc;
        // The type decides how the value is read; an unknown type is read as written text.
        const CellType type =
            xml.attribute("t", &b, &e) ? cellType(QByteArrayView(b, e - b)) : CellType::Number;
        DateKind dateKind = DateKind::None;
        // Only numbers can be dates, and only when their style index names a date format; an index
        // outside the list is ignored.
        if (type == CellType::Number && xml.attribute("s", &b, &e)) {
            bool ok = false;
            const qlonglong s = QByteArrayView(b, e - b).toLongLong(&ok);
            if (ok && s >= 0 && s < qlonglong(styles.cellFormats.size()))
                dateKind = styles.cellFormats[size_t(s)];
        }
        // A self-closing cell has no value, so only its place and style were read.
        if (token == XmlScanner::EmptyTag)
            continue; // a styled empty cell

        // The cell's children: <v> value, <is> inline string, <f> formula (skipped).
        QString text;
        QByteArrayView raw; // the value of a number, shared string or boolean, as bytes
        // Holds the decoded bytes raw points at, so it must live as long as raw does.
        QByteArray decoded;
        bool hasValue = false;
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
                            // Values with entities are decoded first, so raw always holds the
                            // value's own bytes.
                            if (!xml.textIsPlain()) {
                                decoded = xml.decode(xml.textBegin(), xml.textEnd()).toUtf8();
                                raw = decoded;
                            }
                            // Anything but the end tag right after the value text is damaged.
                            if (xml.next() != XmlScanner::EndTag)
                                xml.fail(QStringLiteral("值中有多余的标记"));
                        }
                        // else: the end tag of an empty <v></v> was read
                    } else {
                        // Text, error and date values are read as text, nested elements included.
                        text = xml.elementText();
                    }
                } else if (xml.nameIs("is")) {
                    hasValue = true;
                    text = readStringItem(xml);
                } else {
                    // The formula and anything else in the cell are skipped.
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
        // A cell with no <v> or <is>, such as a formula without a result, is not stored.
        if (!hasValue)
            continue;
        switch (type) {
        case CellType::Number:
            // A date serial that parses and lies in range becomes date text; otherwise the number
            // is shown as a number.
            if (dateKind != DateKind::None) {
                double d = 0;
                const QByteArrayView v = raw.trimmed();
                const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
                if (res.ec == std::errc() && res.ptr == v.data() + v.size())
                    text = DateCellText(d, dateKind, styles.from1904);
            }
            // A blank value gives no text, and so no cell.
            if (text.isEmpty())
                text = raw.trimmed().isEmpty() ? QString() : numberText(raw);
            break;
        case CellType::SharedString: {
            bool ok = false;
            const qlonglong i = raw.trimmed().toLongLong(&ok);
            // An index that is not a number or lies outside the shared strings is damaged.
            if (!ok || i < 0 || i >= static_cast<qlonglong>(shared.size()))
                xml.fail(QStringLiteral("共享字符串 %1 不存在").arg(QString::fromUtf8(raw)));
            text = shared[static_cast<size_t>(i)];
            break;
        }
        case CellType::Boolean:
            // "0" is FALSE and any other value TRUE.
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
        // Cells whose text is empty are never stored.
        if (!text.isEmpty()) {
            // A shared string's text is held once, however many cells show it.
            budget.charge(type == CellType::SharedString ? kCellCost
                                                         : kCellCost + 2 * qint64(text.size()));
            sheet.setCell(row, col, std::move(text));
        }
    }
    // Reaching the end of the part without </sheetData> is damaged; a part with no sheetData at
    // all gives an empty sheet.
    if (inSheetData && !done)
        xml.fail(QStringLiteral("部件在工作表数据中间结束"));
}

// Reads only the sheet the workbook opens on, following the package relationships; a sheet that is
// not a worksheet gets its own error naming it.
SheetCells readXlsx(const QString& path, Budget& budget) {
    ZipPackage zip(path, budget);

    // The package's main part, the workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // The package relationships point to the workbook part; without a matching one the usual path
    // is tried.
    for (const Relationship& rel : readRelationships(zip, path, QString())) {
        if (typeIs(rel, QLatin1String("officeDocument")) && !rel.external) {
            workbookPart = rel.target;
            break;
        }
    }
    if (!zip.has(workbookPart))
        damaged(path, QStringLiteral("其中没有工作簿部件"));

    // The sheets in tab order and the tab the workbook opens on.
    struct SheetEntry {
        QString name;
        QString relId;
    };
    // Sheets in tab order, each with the relationship Id that leads to its part.
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    bool from1904 = false;
    {
        // The workbook part is small, so the general XML reader is used here.
        QXmlStreamReader xml(zip.read(workbookPart));
        bool firstView = true;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Only the first workbookView gives the tab that opens; later views are ignored.
            if (xml.name() == QLatin1String("workbookView") && firstView) {
                firstView = false;
                bool ok = false;
                const int tab = xml.attributes().value(QLatin1String("activeTab")).toInt(&ok);
                if (ok && tab >= 0)
                    activeTab = tab;
            } else if (xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                from1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = xml.attributes();
                QString relId;
                // The Id attribute is found by local name, whatever its prefix.
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == QLatin1String("id"))
                        relId = attr.value().toString();
                sheets.push_back({a.value(QLatin1String("name")).toString(), relId});
            }
        }
        if (xml.hasError())
            damaged(path, QStringLiteral("%1：%2").arg(workbookPart, xml.errorString()));
    }
    if (sheets.empty())
        damaged(path, QStringLiteral("工作簿中没有工作表"));
    // A tab number beyond the sheets falls back to the first sheet.
    if (activeTab >= static_cast<int>(sheets.size()))
        activeTab = 0;

    // The workbook part's relationships lead to the sheet, shared-strings and styles parts.
    const QHash<QString, Relationship> rels = readRelationships(zip, path, workbookPart);
    const SheetEntry& active = sheets[static_cast<size_t>(activeTab)];
    const auto sheetRel = rels.constFind(active.relId);
    // A sheet whose relationship is missing, external or names a missing part is damaged.
    if (sheetRel == rels.constEnd() || sheetRel->external || !zip.has(sheetRel->target))
        damaged(path, QStringLiteral("缺少工作表“%1”").arg(active.name));
    if (!typeIs(*sheetRel, QLatin1String("worksheet")))
        throw EWorkbookError(
            QStringLiteral("工作簿 %2 打开时显示的工作表“%1”不是普通工作表（可能是图表）")
                .arg(active.name, displayPath(path)));

    std::vector<QString> shared;
    QString sharedPart;
    // Without a break, the last matching relationship wins.
    for (const Relationship& rel : rels)
        if (typeIs(rel, QLatin1String("sharedStrings")) && !rel.external)
            sharedPart = rel.target;
    // Without a relationship, the usual path is tried; a workbook without shared strings is still
    // read.
    if (sharedPart.isEmpty() && zip.has(QStringLiteral("xl/sharedStrings.xml")))
        sharedPart = QStringLiteral("xl/sharedStrings.xml");
    if (!sharedPart.isEmpty() && zip.has(sharedPart))
        shared = readSharedStrings(zip, path, sharedPart, budget);

    QString stylesPart;
    // As with the shared strings, the last matching relationship wins and the usual path is the
    // fallback.
    for (const Relationship& rel : rels)
        if (typeIs(rel, QLatin1String("styles")) && !rel.external)
            stylesPart = rel.target;
    if (stylesPart.isEmpty())
        stylesPart = QStringLiteral("xl/styles.xml");
    DateStyles styles;
    if (zip.has(stylesPart))
        styles = readDateStyles(zip, path, stylesPart, budget);
    // The date system comes from the workbook part, so it is set after the styles are read.
    styles.from1904 = from1904;

    SheetCells sheet;
    sheet.setName(active.name);
    // The sheet part is read last, since readSheet needs the shared strings and the styles.
    readSheet(zip.read(sheetRel->target), shared, styles, path, sheetRel->target, sheet, budget);
    // Cells must be sorted before the table size is measured in ReadActiveSheet.
    sheet.finish();
    return sheet;
}

// ---- .xls through FreeXL -------------------------------------------------------------------

QString freexlMessage(int code) {
    // Gives FreeXL's error codes a message; unlisted codes are shown by number.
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

// The compound file that holds an .xls workbook, checked whole before FreeXL is given it: the
// header (signature, byte order, sector size and shift, mini sector size), the FAT as the
// DIFAT lists it, the directory, the mini FAT, the mini stream and every stream's chain. Every
// sector a chain names lies wholly in the file, no sector belongs to two chains (so no chain
// loops) and every chain ends properly and covers its stream's size. Anything else is
// "damaged", and FreeXL never sees the file.
class CompoundFile {
public:
    // The whole file is charged and read into memory, then checked; any fault throws before the
    // object exists.
    CompoundFile(const QString& path, Budget& budget) : m_path(path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EWorkbookError(
                QStringLiteral("无法打开工作簿 %1：%2").arg(displayPath(path), f.errorString()));
        budget.charge(f.size());
        m_data = f.readAll();
        check();
    }

    qint64 workbookSize() const { return m_workbookSize; }

    // The workbook stream's first bytes, up to limit.
    QByteArray workbookStream(qint64 limit) const {
        // Stops once enough sectors are joined, then cuts the result to the wanted length.
        const qint64 wanted = std::min<qint64>(m_workbookSize, limit);
        QByteArray out;
        // A stream below the cutoff lives in the mini stream, in 64-byte sectors.
        if (m_workbookSize < m_cutoff) {
            for (quint32 s : m_workbookChain) {
                if (out.size() >= wanted)
                    break;
                out += m_miniStream.mid(qsizetype(s) * 64, 64);
            }
        } else {
            for (quint32 s : m_workbookChain) {
                if (out.size() >= wanted)
                    break;
                out += sector(s);
            }
        }
        out.truncate(wanted);
        return out;
    }

private:
    // FAT markers: the end of a chain and an unused sector.
    static constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
    static constexpr quint32 kFree = 0xFFFFFFFFu;

    [[noreturn]] void fail(const QString& why) const { damaged(m_path, why); }

    // Little-endian reads with no bounds check; check() keeps every offset inside the file first.
    quint32 u16(qsizetype at) const {
        return quint32(quint8(m_data[at])) | quint32(quint8(m_data[at + 1])) << 8;
    }
    quint32 u32(qsizetype at) const { return u16(at) | u16(at + 2) << 16; }
    // Sector s begins one sector after the start of the file, because the header fills the first
    // sector's place: with 512-byte sectors, sector 0 starts at 512.
    qsizetype offset(quint32 sector) const { return (qsizetype(sector) + 1) << m_shift; }
    QByteArray sector(quint32 s) const { return m_data.mid(offset(s), qsizetype(1) << m_shift); }

    // The sectors of a chain through the FAT; each must be free of every other chain.
    std::vector<quint32> chain(quint32 start, const char* what) {
        std::vector<quint32> out;
        for (quint32 s = start; s != kEndOfChain; s = m_fat[s]) {
            // The bound is checked before m_fat[s] is read for the next step; a start that is the
            // free marker fails here as out of file.
            if (s >= m_sectorCount || s >= m_fat.size())
                fail(QStringLiteral("%1的扇区链超出文件").arg(QString::fromUtf8(what)));
            if (m_owned[s])
                fail(QStringLiteral("%1的扇区链重复或成环").arg(QString::fromUtf8(what)));
            m_owned[s] = true;
            out.push_back(s);
        }
        return out;
    }

    // Checks the header, builds the FAT from the DIFAT, reads and checks the directory, builds the
    // mini stream and the mini FAT, and follows every stream's chain, keeping the chain and size
    // of the first Workbook or Book stream.
    void check() {
        // Shorter than one header, or without the compound-file signature, the file is refused.
        if (m_data.size() < 512 || !m_data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            fail(QStringLiteral("文件头已损坏"));
        const quint32 major = u16(0x1A);
        m_shift = u16(0x1E);
        // Version 3 must use 512-byte sectors and version 4 4096-byte ones, and the mini-sector
        // shift must be 6, i.e. 64 bytes; the byte-order mark is checked too.
        if (u16(0x1C) != 0xFFFE ||
            !((major == 3 && m_shift == 9) || (major == 4 && m_shift == 12)) || u16(0x20) != 6)
            fail(QStringLiteral("文件头的扇区大小无效"));
        // The size at which a stream leaves the mini stream must be 4096.
        m_cutoff = u32(0x38);
        if (m_cutoff != 4096)
            fail(QStringLiteral("文件头已损坏"));
        const qint64 sectorSize = qint64(1) << m_shift;
        // Needs the header and at least one sector.
        if (m_data.size() < 2 * sectorSize)
            fail(QStringLiteral("文件不完整"));
        // A 5120-byte file with 512-byte sectors has 9 sectors after the header.
        m_sectorCount = quint32(m_data.size() / sectorSize - 1); // whole sectors after the header
        m_owned.assign(m_sectorCount, false);
        // Each FAT or DIFAT sector holds this many 32-bit entries, 128 for 512-byte sectors.
        const quint32 perSector = quint32(sectorSize / 4);

        // The FAT's sectors: 109 in the header, then the DIFAT's chain.
        const quint32 fatCount = u32(0x2C);
        // A FAT that is empty or larger than the file is refused.
        if (fatCount == 0 || fatCount > m_sectorCount)
            fail(QStringLiteral("分配表的大小无效"));
        std::vector<quint32> fatSectors;
        // The header lists up to 109 FAT sectors itself.
        for (quint32 i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(0x4C + 4 * i));
        quint32 difat = u32(0x44);
        // Each DIFAT sector lists perSector - 1 FAT sectors and ends with the next DIFAT sector; a
        // loop is caught by the owned marks, and n bounds the walk.
        for (quint32 n = 0; fatSectors.size() < fatCount; ++n) {
            if (difat >= m_sectorCount || m_owned[difat] || n >= m_sectorCount)
                fail(QStringLiteral("分配表的索引损坏"));
            m_owned[difat] = true;
            const qsizetype at = offset(difat);
            for (quint32 i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(at + 4 * i));
            difat = u32(at + 4 * (perSector - 1));
        }
        // The FAT has perSector entries for each of its sectors.
        m_fat.reserve(size_t(fatCount) * perSector);
        for (quint32 s : fatSectors) {
            // A FAT sector outside the file or already used by the DIFAT or another FAT sector is
            // refused.
            if (s >= m_sectorCount || m_owned[s])
                fail(QStringLiteral("分配表的扇区无效"));
            m_owned[s] = true;
            const qsizetype at = offset(s);
            for (quint32 i = 0; i < perSector; ++i)
                m_fat.push_back(u32(at + 4 * i));
        }

        // The directory: 128-byte entries, the root first.
        QByteArray dir;
        // The directory's own chain is marked owned like any other.
        for (quint32 s : chain(u32(0x30), "目录"))
            dir += sector(s);
        // A partial entry at the end is ignored.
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
            // A name longer than 64 bytes or of odd length, or a type other than unused, storage,
            // stream or root, is refused.
            if (nameBytes > 64 || nameBytes % 2 != 0 || type > 5 || type == 3 || type == 4)
                fail(QStringLiteral("目录项 %1 无效").arg(e));
            // The left, right and child links must be free or name an existing entry.
            for (qsizetype link = 0x44; link <= 0x4C; link += 4) {
                const quint32 id = d32(at + link);
                if (id != kFree && qsizetype(id) >= entries)
                    fail(QStringLiteral("目录项 %1 无效").arg(e));
            }
            // Entry 0 must be the root and no other entry may be one.
            if ((e == 0) != (type == 5))
                fail(QStringLiteral("目录的根项无效"));
            // Unused entries carry nothing else to check.
            if (type == 0)
                continue;
            // A used entry's name must end with a NUL character.
            if (nameBytes < 2 || d16(at + nameBytes - 2) != 0)
                fail(QStringLiteral("目录项 %1 的名称无效").arg(e));
            const quint32 size = d32(at + 0x78);
            // Version 4 keeps a 64-bit size whose upper half must be zero.
            if (major == 4 && d32(at + 0x7C) != 0)
                fail(QStringLiteral("目录项 %1 的大小无效").arg(e));
            if (type == 5) {
                rootStart = d32(at + 0x74);
                rootSize = size;
            } else if (type == 2) {
                QString name;
                // The name is read as UTF-16 without its closing NUL.
                for (quint32 i = 0; i + 2 < nameBytes; i += 2)
                    name += QChar(static_cast<char16_t>(d16(at + i)));
                streams.push_back({name, d32(at + 0x74), size});
            }
        }

        // The mini stream (in the root's chain) and the mini FAT that chains its 64-byte sectors.
        if (rootSize > 0) {
            // The root's chain holds the mini stream and must cover the size the root gives it.
            const std::vector<quint32> sectors = chain(rootStart, "迷你流");
            if (qint64(sectors.size()) * sectorSize < rootSize)
                fail(QStringLiteral("迷你流比记录的短"));
            for (quint32 s : sectors)
                m_miniStream += sector(s);
            m_miniStream.truncate(rootSize);
        }
        std::vector<quint32> miniFat;
        // A file without a mini FAT leaves it empty, and any small stream then fails its chain
        // check.
        if (u32(0x3C) != kEndOfChain) {
            for (quint32 s : chain(u32(0x3C), "迷你分配表")) {
                const qsizetype at = offset(s);
                for (quint32 i = 0; i < perSector; ++i)
                    miniFat.push_back(u32(at + 4 * i));
            }
        }
        // Mini sectors lie wholly inside the mini stream; a partial one at the end is not counted.
        const quint32 miniCount = quint32(m_miniStream.size() / 64);
        std::vector<bool> miniOwned(miniCount, false);

        // Every stream's chain covers its size.
        bool found = false;
        for (const Stream& st : streams) {
            std::vector<quint32> sectors;
            // Streams below the cutoff are chained through the mini FAT, each mini sector used
            // once; an empty stream has no sectors.
            if (st.size < m_cutoff) {
                for (quint32 s = st.size == 0 ? kEndOfChain : st.start; s != kEndOfChain;
                     s = miniFat[s]) {
                    if (s >= miniCount || s >= miniFat.size() || miniOwned[s])
                        fail(QStringLiteral("流“%1”的扇区链无效").arg(st.name));
                    miniOwned[s] = true;
                    sectors.push_back(s);
                }
                // A chain that holds fewer bytes than the stream's size is refused.
                if (qint64(sectors.size()) * 64 < st.size)
                    fail(QStringLiteral("流“%1”比记录的短").arg(st.name));
            } else {
                // Larger streams use the main FAT and the shared owned marks.
                sectors = chain(st.start, "流");
                if (qint64(sectors.size()) * sectorSize < st.size)
                    fail(QStringLiteral("流“%1”比记录的短").arg(st.name));
            }
            // The first stream named Workbook or Book is the workbook; later ones are still
            // checked.
            if (!found &&
                (st.name == QLatin1String("Workbook") || st.name == QLatin1String("Book"))) {
                found = true;
                m_workbookChain = std::move(sectors);
                m_workbookSize = st.size;
            }
        }
        if (!found)
            fail(QStringLiteral("文件中没有Excel工作簿"));
    }

    QString m_path;
    QByteArray m_data;
    quint32 m_shift = 9;
    quint32 m_cutoff = 4096;
    quint32 m_sectorCount = 0;
    std::vector<quint32> m_fat;
    std::vector<bool> m_owned; // sectors that belong to a structure or chain already
    QByteArray m_miniStream;
    std::vector<quint32> m_workbookChain;
    quint32 m_workbookSize = 0;
};

// What FreeXL does not tell of an .xls workbook, read from the workbook stream itself.
quint32 le16(const QByteArray& b, qsizetype at) {
    // These readers do no bounds checks; every caller keeps the offsets within the record it
    // reads.
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
}
quint32 le32(const QByteArray& b, qsizetype at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// A BIFF8 string at `at`: a 16-bit count of characters, option flags, then the characters, one
// byte (Latin-1) or two (UTF-16) each. Characters past the end of the record (continued in a
// record of their own) are left out.
QString biffString(const QByteArray& b, qsizetype at, qsizetype end) {
    // Too short for the count and flags gives empty text.
    if (at + 3 > end)
        return QString();
    const qsizetype count = le16(b, at);
    const quint8 flags = quint8(b[at + 2]);
    at += 3;
    // The rich-text and phonetic flags put extra counts before the characters, which are skipped.
    if (flags & 0x08)
        at += 2; // the count of rich text runs
    if (flags & 0x04)
        at += 4; // the size of the phonetic block
    QString out;
    // Two-byte characters are read while whole ones fit before the end of the record.
    if (flags & 0x01) {
        for (qsizetype i = 0; i < count && at + 2 * i + 2 <= end; ++i)
            out += QChar(static_cast<char16_t>(le16(b, at + 2 * i)));
    } else if (at < end) {
        // One-byte characters are capped at the record's end: a count of 3 with one byte left
        // gives one character.
        out = QString::fromLatin1(b.constData() + at, std::min(count, end - at));
    }
    return out;
}

// Unlisted codes give empty text, which callers store as nothing.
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

// What the workbook-globals records of the stream give about the workbook and its cell formats.
struct XlsGlobals {
    int activeTab = -1;                // the first WINDOW1 record's itabCur; -1: none
    bool biff8 = false;                // Excel 97-2003, the layout the cell records below need
    bool from1904 = false;             // DATEMODE
    std::vector<quint32> sheetOffsets; // BOUNDSHEET: where each sheet's records begin
    std::vector<DateKind> cellFormats; // XF: what each cell format shows of a number
};

// Walks the records from the start of the stream up to the first EOF, collecting the globals; a
// record running past the stream ends the walk.
XlsGlobals readXlsGlobals(const QByteArray& stream) {
    XlsGlobals g;
    QHash<int, QString> codes;
    std::vector<int> formatIds;
    // Each record is a 16-bit type, a 16-bit length and its body.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint32 type = le16(stream, at);
        const quint32 len = le16(stream, at + 2);
        const qsizetype body = at + 4;
        const qsizetype end = body + len;
        if (end > stream.size())
            break;
        // The first record must be a BOF of version 0x0600 for the stream to count as BIFF8.
        if (at == 0)
            g.biff8 = type == 0x0809 && len >= 2 && le16(stream, body) == 0x0600;
        else if (type == 0x000A)
            break; // the end of the workbook globals
        // Only the first WINDOW1 record gives the active tab, from its 16-bit field at offset 10.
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
    // Formats are classified after the walk, since a format's code may come after an XF that names
    // it.
    g.cellFormats.reserve(formatIds.size());
    for (int id : formatIds)
        g.cellFormats.push_back(NumberFormatDateKind(id, codes.value(id)));
    return g;
}

// The cells of a sheet that FreeXL reads as empty: formula cells, whose last computed value the
// file keeps with the formula (a number, a boolean, an error, or text in the STRING record
// that follows), and boolean and error constants. Keyed by row * 256 + column, from 0.
QHash<quint32, QString> xlsValueCells(const QByteArray& stream, const XlsGlobals& g, int tab,
                                      Budget& budget) {
    // Walks the sheet's own records from its BOF, so values are read only for the selected tab.
    QHash<quint32, QString> cells;
    // Without BIFF8, or for a tab without a BOUNDSHEET offset, nothing is read and FreeXL supplies
    // every cell.
    if (!g.biff8 || tab < 0 || size_t(tab) >= g.sheetOffsets.size())
        return cells;
    // Empty texts are neither charged nor stored, so FreeXL's value for the cell is used instead.
    auto put = [&](quint32 key, QString text) {
        if (text.isEmpty())
            return;
        budget.chargeText(text);
        cells.insert(key, std::move(text));
    };
    // Depth 1 is the sheet itself; records at deeper levels are skipped.
    int depth = 0; // charts embedded in the sheet bring BOF ... EOF of their own
    bool pending = false;
    quint32 pendingKey = 0;
    // The walk ends at the sheet's EOF, at a record that runs past the stream, or when the offset
    // does not start with a BOF.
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
        // A first record that is not a BOF means the offset points to no sheet.
        if (depth == 0)
            break; // no sheet begins here
        if (type == 0x000A) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth != 1)
            continue;
        // FORMULA records of at least 20 bytes are read; any FORMULA clears a STRING still
        // awaited, since that STRING must follow its own formula.
        if (type == 0x0006 && len >= 20) { // FORMULA
            const quint32 row = le16(stream, body);
            const quint32 col = le16(stream, body + 2);
            const quint32 xf = le16(stream, body + 4);
            // Places are keyed from 0: row 2, column 3 gives 2 * 256 + 3 = 515.
            const quint32 key = row * 256 + (col & 0xFF);
            pending = false;
            if (col > 0xFF)
                continue;
            // 0xFFFF in the last two bytes of the result marks a result that is not a number; its
            // kind is in the first result byte.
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
            // Otherwise the 8 result bytes are a little-endian double.
            const double value = qFromLittleEndian<double>(stream.constData() + body + 6);
            QString text;
            // A date format shows the result as a date; if that gives nothing, the number is
            // shown.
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
            // An error code is shown by its text; otherwise 0 is FALSE and any other value TRUE.
            put(key, stream[body + 7] ? xlsErrorText(value)
                     : value          ? QStringLiteral("TRUE")
                                      : QStringLiteral("FALSE"));
        }
    }
    return cells;
}

// Closes the FreeXL handle on every way out of readXls, the throws included.
class XlsHandle {
public:
    ~XlsHandle() {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

// Reads the tab the workbook opens on from an .xls file: the container is checked first, then
// FreeXL reads the cells and the stream's own values fill the formula, boolean and error cells.
SheetCells readXls(const QString& path, Budget& budget) {
    // Throws before FreeXL opens the file when the container is damaged.
    const CompoundFile compound(path, budget);
    XlsHandle xls;
    // FreeXL opens the file by name on its own, separately from the copy checked above.
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (rc != FREEXL_OK)
        damaged(path, freexlMessage(rc));
    unsigned int info = 0;
    // A file FreeXL reports as password-protected gets its own error.
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw EWorkbookError(QStringLiteral("工作簿 %1 有密码保护").arg(displayPath(path)));
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK ||
        sheetCount == 0)
        damaged(path, QStringLiteral("工作簿中没有工作表"));
    // The copy of the workbook stream made below is charged before it is made.
    budget.charge(compound.workbookSize());
    const QByteArray stream = compound.workbookStream(compound.workbookSize());
    const XlsGlobals globals = readXlsGlobals(stream);
    // Without a WINDOW1, or with a tab beyond the sheets FreeXL counts, the first sheet is read.
    int tab = globals.activeTab;
    if (tab < 0 || tab >= static_cast<int>(sheetCount))
        tab = 0;
    rc = freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(tab));
    if (rc != FREEXL_OK)
        damaged(path, freexlMessage(rc));
    // Read for the same tab FreeXL was told to select, so the keys match the cells asked for
    // below.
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
        damaged(path, freexlMessage(rc));
    // Rows beyond kMaxRow are left out; cells are visited row by row from the top left, so setCell
    // gets them in order.
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned int>(kMaxRow); ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            QString text;
            // Keys only cover rows below 65536 and columns below 256, as formed in xlsValueCells.
            if (!valueCells.isEmpty() && r < 65536 && c < 256) {
                const auto found = valueCells.constFind(r * 256 + c);
                if (found != valueCells.constEnd()) {
                    text = *found;
                    budget.chargeText(text);
                    sheet.setCell(static_cast<int>(r) + 1, c + 1, std::move(text));
                    continue;
                }
            }
            // A cell FreeXL fails to read is left empty.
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
            // Empty texts are not stored.
            if (!text.isEmpty()) {
                budget.chargeText(text);
                sheet.setCell(static_cast<int>(r) + 1, c + 1, std::move(text));
            }
        }
    }
    // Cells came in order, so this mostly recounts them.
    sheet.finish();
    return sheet;
}

} // namespace

// Reads with the default budget, kWorkbookBudget.
SheetCells ReadActiveSheet(const QString& path) {
    return ReadActiveSheet(path, kWorkbookBudget);
}

// Opens the file only to read its first 8 bytes, picks the reader by them, and charges the
// laid-out table to the same budget before returning.
SheetCells ReadActiveSheet(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EWorkbookError(
            QStringLiteral("无法打开工作簿 %1：%2").arg(displayPath(path), file.errorString()));
    // The file is closed before reading, since each reader opens it on its own.
    const QByteArray head = file.read(8);
    file.close();
    Budget budget(path, limit);
    SheetCells sheet;
    // Either zip signature, a file entry or an empty archive's directory end, selects the .xlsx
    // reader; the compound-file signature selects .xls; anything else, whatever its name, is
    // refused.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        sheet = readXlsx(path, budget);
    else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        sheet = readXls(path, budget);
    else
        throw EWorkbookError(
            QStringLiteral("%1 不是Excel工作簿（.xls 或 .xlsx）").arg(displayPath(path)));
    // The table an import lays the sheet out in: the rows down the first column by the
    // columns across the title row, every place of it held.
    int down = 0;
    // down counts the filled cells of column A from row 1 until the first empty one, and across
    // those of row 1 from column A.
    while (down < sheet.maxRow() && !sheet.cell(down + 1, 1).isEmpty())
        ++down;
    int across = 0;
    while (across < sheet.maxCol() && !sheet.cell(1, across + 1).isEmpty())
        ++across;
    // 1000 ISBNs under a title row of 5 columns charge 1000 * 5 * 24 = 120000 bytes, so a sheet
    // whose layout would not fit fails here, before any import.
    budget.charge(qint64(down) * across * kTableCellCost);
    return sheet;
}
