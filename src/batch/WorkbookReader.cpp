#include "batch/WorkbookReader.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

// ---- SheetCells ---------------------------------------------------------------------------

namespace {
const QString kNoText;
constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;
} // namespace

const SheetCells::Row* SheetCells::findRow(int row) const {
    if (m_rows.empty())
        return nullptr;
    // Rows are usually consecutive from the first one: try the direct place first.
    const qsizetype guess = static_cast<qsizetype>(row) - m_rows.front().row;
    if (guess >= 0 && guess < static_cast<qsizetype>(m_rows.size()) &&
        m_rows[static_cast<size_t>(guess)].row == row)
        return &m_rows[static_cast<size_t>(guess)];
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row& r, int value) { return r.row < value; });
    return it != m_rows.end() && it->row == row ? &*it : nullptr;
}

const QString& SheetCells::cell(int row, int col) const {
    if (col < 1)
        return kNoText;
    const Row* r = findRow(row);
    if (!r || col > static_cast<int>(r->cells.size()))
        return kNoText;
    return r->cells[static_cast<size_t>(col - 1)];
}

void SheetCells::setCell(int row, int col, QString text) {
    if (row < 1 || col < 1)
        return;
    Row* target = nullptr;
    if (!m_rows.empty() && m_rows.back().row == row) {
        target = &m_rows.back();
    } else if (m_sorted && (m_rows.empty() || m_rows.back().row < row)) {
        m_rows.push_back({row, {}});
        target = &m_rows.back();
    } else {
        // Out of order: look for the row, or add it and sort when reading ends.
        for (Row& r : m_rows)
            if (r.row == row)
                target = &r;
        if (!target) {
            m_rows.push_back({row, {}});
            target = &m_rows.back();
            m_sorted = false;
        }
    }
    if (col > static_cast<int>(target->cells.size()))
        target->cells.resize(static_cast<size_t>(col));
    target->cells[static_cast<size_t>(col - 1)] = std::move(text);
    m_maxRow = std::max(m_maxRow, row);
    m_maxCol = std::max(m_maxCol, col);
}

void SheetCells::finish() {
    if (!m_sorted) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row& a, const Row& b) { return a.row < b.row; });
        m_sorted = true;
    }
}

// ---- numbers ------------------------------------------------------------------------------

QString NumberCellText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0)
        return QStringLiteral("0"); // also -0
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-6 && magnitude < 1e21)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void damaged(const QString& path, const QString& why) {
    throw EWorkbookError(QStringLiteral("The workbook %1 is damaged or not a workbook: %2")
                             .arg(displayPath(path), why));
}

// ---- .xlsx: the zip package ----------------------------------------------------------------

class ZipPackage {
public:
    explicit ZipPackage(const QString& path) : m_path(path) {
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
    ~ZipPackage() {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    bool has(const QString& name) const {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // The whole part, uncompressed; throws when it is missing or cannot be read.
    QByteArray read(const QString& name) const {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            damaged(m_path, QStringLiteral("the part %1 is missing").arg(name));
        zip_stat_t st;
        zip_stat_init(&st);
        QByteArray data;
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && st.size < (1ull << 31))
            data.reserve(static_cast<qsizetype>(st.size));
        zip_file_t* f = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!f)
            damaged(m_path, QStringLiteral("the part %1 cannot be opened: %2")
                                .arg(name, QString::fromUtf8(zip_strerror(m_zip))));
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(f));
                zip_fclose(f);
                damaged(m_path, QStringLiteral("the part %1 cannot be read: %2").arg(name, why));
            }
            if (n == 0)
                break;
            if (data.size() + n > (1ll << 31) - 64) {
                zip_fclose(f);
                damaged(m_path, QStringLiteral("the part %1 is too large").arg(name));
            }
            data.append(buffer, static_cast<qsizetype>(n));
        }
        zip_fclose(f);
        return data;
    }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// A part name relative to the folder of the part that refers to it ("xl/workbook.xml" and
// "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml"; "/xl/x.xml" is absolute).
QString resolvePart(const QString& fromPart, const QString& target) {
    QString joined;
    if (target.startsWith(QLatin1Char('/'))) {
        joined = target.mid(1);
    } else {
        const int slash = fromPart.lastIndexOf(QLatin1Char('/'));
        joined = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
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
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

struct Relationship {
    QString type;
    QString target; // resolved part name
    bool external = false;
};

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
            rels.insert(a.value(QLatin1String("Id")).toString(), rel);
        }
    }
    if (xml.hasError())
        damaged(path, QStringLiteral("%1: %2").arg(relsPart, xml.errorString()));
    return rels;
}

bool typeIs(const Relationship& rel, QLatin1String lastSegment) {
    return rel.type.endsWith(QLatin1Char('/') + lastSegment);
}

// Undoes the escape of characters XML cannot carry: "_x000D_" is a carriage return and
// "_x005F_" a literal underscore.
QString unescapeText(QString text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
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

// ---- the sheet and shared-string parts ------------------------------------------------------
//
// These two parts hold nearly all of a workbook's bytes, so they are scanned directly on their
// UTF-8 bytes rather than through a general XML reader: start and end tags with their local
// names (any namespace prefix dropped), attributes, text with entity and character references,
// CDATA, comments and processing instructions. A part that ends inside a tag, a comment or the
// sheet's data is reported as damaged.

class XmlScanner {
public:
    enum Token { StartTag, EndTag, EmptyTag, Text, End };

    XmlScanner(const QByteArray& data, const QString& path, const QString& part)
        : m_p(data.constData()), m_end(data.constData() + data.size()), m_path(path), m_part(part) {
    }

    // Advances to the next tag or text run.
    Token next() {
        m_attrBegin = m_attrEnd = nullptr;
        if (m_p >= m_end)
            return End;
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
                    fail(QStringLiteral("unterminated CDATA section"));
                m_textBegin = p + 8;
                m_textEnd = close;
                m_p = close + 3;
                m_cdata = true;
                return Text;
            }
            return skipPast(p, ">") ? next() : End; // a declaration
        }
        if (p < m_end && *p == '?')
            return skipPast(p, "?>") ? next() : End;
        const bool endTag = p < m_end && *p == '/';
        if (endTag)
            ++p;
        const char* nameBegin = p;
        while (p < m_end && !isSpace(*p) && *p != '>' && *p != '/')
            ++p;
        setName(nameBegin, p);
        const char* attrs = p;
        // The end of the tag, minding quoted attribute values.
        char quote = 0;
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
            fail(QStringLiteral("unterminated tag"));
        const bool empty = !endTag && p > attrs && p[-1] == '/';
        m_attrBegin = attrs;
        m_attrEnd = empty ? p - 1 : p;
        m_p = p + 1;
        return endTag ? EndTag : empty ? EmptyTag : StartTag;
    }

    template <size_t N> bool nameIs(const char (&name)[N]) const {
        return size_t(m_nameEnd - m_nameBegin) == N - 1 && memcmp(m_nameBegin, name, N - 1) == 0;
    }

    // An attribute's raw value by local name; false when the tag lacks it.
    template <size_t N>
    bool attribute(const char (&name)[N], const char** begin, const char** end) const {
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
        if (m_cdata || !memchr(m_textBegin, '&', size_t(m_textEnd - m_textBegin)))
            out += QString::fromUtf8(m_textBegin, m_textEnd - m_textBegin);
        else
            out += decode(m_textBegin, m_textEnd);
    }
    const char* textBegin() const { return m_textBegin; }
    const char* textEnd() const { return m_textEnd; }
    bool textIsPlain() const {
        return m_cdata || !memchr(m_textBegin, '&', size_t(m_textEnd - m_textBegin));
    }

    // Skips the element whose start tag was just read, with everything inside it.
    void skipElement() {
        for (int depth = 1; depth > 0;) {
            switch (next()) {
            case StartTag:
                ++depth;
                break;
            case EndTag:
                --depth;
                break;
            case End:
                fail(QStringLiteral("the part ends inside an element"));
            default:
                break;
            }
        }
    }

    // The text of the element whose start tag was just read, child elements' texts included.
    QString elementText() {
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
                fail(QStringLiteral("the part ends inside an element"));
            default:
                break;
            }
        }
        return out;
    }

    [[noreturn]] void fail(const QString& why) const {
        damaged(m_path, QStringLiteral("%1: %2").arg(m_part, why));
    }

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
                if (!ok || code > 0x10FFFF) {
                    bytes.append(b, semi - b + 1);
                } else {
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
    bool skipPast(const char* from, const char* s) {
        const char* at = find(from, s);
        if (!at)
            fail(QStringLiteral("unterminated markup"));
        m_p = at + strlen(s);
        return true;
    }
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
    QString text;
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
            xml.fail(QStringLiteral("the part ends inside a string"));
        default:
            break;
        }
    }
    return unescapeText(std::move(text));
}

std::vector<QString> readSharedStrings(const ZipPackage& zip, const QString& path,
                                       const QString& part) {
    std::vector<QString> strings;
    const QByteArray data = zip.read(part);
    XmlScanner xml(data, path, part);
    for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::End;) {
        if (t == XmlScanner::StartTag && xml.nameIs("si")) {
            strings.push_back(readStringItem(xml));
        } else if (t == XmlScanner::EmptyTag && xml.nameIs("si")) {
            strings.emplace_back();
        } else if (t == XmlScanner::StartTag && xml.nameIs("sst")) {
            const char* b = nullptr;
            const char* e = nullptr;
            if (xml.attribute("uniqueCount", &b, &e)) {
                const int unique = QByteArrayView(b, e - b).toInt();
                if (unique > 0 && unique < 10000000)
                    strings.reserve(static_cast<size_t>(unique));
            }
        }
    }
    return strings;
}

// "BC12" → column 55, row 12. Either part may be missing (0 then).
bool parseCellRef(const char* b, const char* e, int* row, int* col) {
    long long c = 0;
    for (; b < e; ++b) {
        const char ch = *b;
        if (ch >= 'A' && ch <= 'Z')
            c = c * 26 + (ch - 'A' + 1);
        else if (ch >= 'a' && ch <= 'z')
            c = c * 26 + (ch - 'a' + 1);
        else if (ch != '$')
            break;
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
        if (r > kMaxRow)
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
    v = v.trimmed();
    // Whole numbers of up to 15 digits without a leading zero are already their shortest text.
    if (!v.isEmpty() && v.size() <= 16) {
        qsizetype i = v[0] == '-' ? 1 : 0;
        bool plain = i < v.size() && (v[i] != '0' || v.size() == i + 1);
        for (qsizetype k = i; plain && k < v.size(); ++k)
            plain = v[k] >= '0' && v[k] <= '9';
        if (plain && v != "-0")
            return QString::fromLatin1(v.data(), v.size());
    }
    double d = 0;
    const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size())
        return QString::fromUtf8(v.data(), v.size());
    return NumberCellText(d);
}

void readSheet(const QByteArray& data, const std::vector<QString>& shared, const QString& path,
               const QString& part, SheetCells& sheet) {
    XmlScanner xml(data, path, part);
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
                if (!ok || r < 1 || r > kMaxRow)
                    xml.fail(QStringLiteral("row number '%1'").arg(QString::fromUtf8(b, e - b)));
            }
            row = r;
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
        if (xml.attribute("r", &b, &e) && b != e && !parseCellRef(b, e, &cr, &cc))
            xml.fail(QStringLiteral("cell reference '%1'").arg(QString::fromUtf8(b, e - b)));
        if (cc == 0)
            cc = col + 1;
        if (cr == 0)
            cr = row == 0 ? 1 : row;
        if (cc > kMaxCol)
            xml.fail(QStringLiteral("more than %1 columns").arg(kMaxCol));
        row = cr;
        col = cc;
        const CellType type =
            xml.attribute("t", &b, &e) ? cellType(QByteArrayView(b, e - b)) : CellType::Number;
        if (token == XmlScanner::EmptyTag)
            continue; // a styled empty cell

        // The cell's children: <v> value, <is> inline string, <f> formula (skipped).
        QString text;
        QByteArrayView raw; // the value of a number, shared string or boolean, as bytes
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
                            if (!xml.textIsPlain()) {
                                decoded = xml.decode(xml.textBegin(), xml.textEnd()).toUtf8();
                                raw = decoded;
                            }
                            if (xml.next() != XmlScanner::EndTag)
                                xml.fail(QStringLiteral("unexpected markup in a value"));
                        }
                        // else: the end tag of an empty <v></v> was read
                    } else {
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
                xml.fail(QStringLiteral("the part ends inside a cell"));
            default:
                break;
            }
        }
        if (!hasValue)
            continue;
        switch (type) {
        case CellType::Number:
            text = raw.trimmed().isEmpty() ? QString() : numberText(raw);
            break;
        case CellType::SharedString: {
            bool ok = false;
            const qlonglong i = raw.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= static_cast<qlonglong>(shared.size()))
                xml.fail(
                    QStringLiteral("shared string %1 does not exist").arg(QString::fromUtf8(raw)));
            text = shared[static_cast<size_t>(i)];
            break;
        }
        case CellType::Boolean:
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
        if (!text.isEmpty())
            sheet.setCell(row, col, std::move(text));
    }
    if (inSheetData && !done)
        xml.fail(QStringLiteral("the part ends inside the sheet data"));
}

SheetCells readXlsx(const QString& path) {
    ZipPackage zip(path);

    // The package's main part, the workbook.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    for (const Relationship& rel : readRelationships(zip, path, QString())) {
        if (typeIs(rel, QLatin1String("officeDocument")) && !rel.external) {
            workbookPart = rel.target;
            break;
        }
    }
    if (!zip.has(workbookPart))
        damaged(path, QStringLiteral("it holds no workbook part"));

    // The sheets in tab order and the tab the workbook opens on.
    struct SheetEntry {
        QString name;
        QString relId;
    };
    std::vector<SheetEntry> sheets;
    int activeTab = 0;
    {
        QXmlStreamReader xml(zip.read(workbookPart));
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
            } else if (xml.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = xml.attributes();
                QString relId;
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == QLatin1String("id"))
                        relId = attr.value().toString();
                sheets.push_back({a.value(QLatin1String("name")).toString(), relId});
            }
        }
        if (xml.hasError())
            damaged(path, QStringLiteral("%1: %2").arg(workbookPart, xml.errorString()));
    }
    if (sheets.empty())
        damaged(path, QStringLiteral("the workbook has no sheet"));
    if (activeTab >= static_cast<int>(sheets.size()))
        activeTab = 0;

    const QHash<QString, Relationship> rels = readRelationships(zip, path, workbookPart);
    const SheetEntry& active = sheets[static_cast<size_t>(activeTab)];
    const auto sheetRel = rels.constFind(active.relId);
    if (sheetRel == rels.constEnd() || sheetRel->external || !zip.has(sheetRel->target))
        damaged(path, QStringLiteral("the sheet '%1' is missing").arg(active.name));
    if (!typeIs(*sheetRel, QLatin1String("worksheet")))
        throw EWorkbookError(
            QStringLiteral("The active sheet '%1' of %2 is not a worksheet (a chart?)")
                .arg(active.name, displayPath(path)));

    std::vector<QString> shared;
    QString sharedPart;
    for (const Relationship& rel : rels)
        if (typeIs(rel, QLatin1String("sharedStrings")) && !rel.external)
            sharedPart = rel.target;
    if (sharedPart.isEmpty() && zip.has(QStringLiteral("xl/sharedStrings.xml")))
        sharedPart = QStringLiteral("xl/sharedStrings.xml");
    if (!sharedPart.isEmpty() && zip.has(sharedPart))
        shared = readSharedStrings(zip, path, sharedPart);

    SheetCells sheet;
    sheet.setName(active.name);
    readSheet(zip.read(sheetRel->target), shared, path, sheetRel->target, sheet);
    sheet.finish();
    return sheet;
}

// ---- .xls through FreeXL -------------------------------------------------------------------

QString freexlMessage(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("the file cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("not enough memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return QStringLiteral("the file header is broken");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("the file is truncated or broken");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("the file holds no Excel workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("its text cannot be converted");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("the file is severely corrupted");
    default:
        return QStringLiteral("FreeXL error %1").arg(code);
    }
}

// The sheet an .xls workbook opens on, which FreeXL does not tell: the itabCur field of the
// first WINDOW1 record in the workbook stream of the compound file. Returns -1 where it cannot
// be found (a small workbook kept in the mini stream, an unusual layout); the caller then takes
// the first sheet. Every read is checked against the file: a damaged file only gives -1.
int xlsActiveTab(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = f.read(512);
    if (header.size() < 512)
        return -1;
    auto u16 = [](const QByteArray& b, qsizetype at) -> quint32 {
        return at + 2 <= b.size() ? quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 : 0;
    };
    auto u32 = [&](const QByteArray& b, qsizetype at) -> quint32 {
        return at + 4 <= b.size() ? u16(b, at) | u16(b, at + 2) << 16 : 0xFFFFFFFFu;
    };
    const quint32 shift = u16(header, 0x1E);
    if (shift != 9 && shift != 12)
        return -1;
    const qint64 sectorSize = qint64(1) << shift;
    const quint32 cutoff = u32(header, 0x38);
    auto readSector = [&](quint32 sector) -> QByteArray {
        if (sector >= 0xFFFFFFFAu || !f.seek((qint64(sector) + 1) * sectorSize))
            return {};
        const QByteArray data = f.read(sectorSize);
        return data.size() == sectorSize ? data : QByteArray();
    };
    // The next sector of a chain, through the FAT sectors listed in the header.
    const quint32 perFatSector = quint32(sectorSize / 4);
    auto nextSector = [&](quint32 sector) -> quint32 {
        const quint32 fatIndex = sector / perFatSector;
        if (fatIndex >= 109)
            return 0xFFFFFFFEu;
        const QByteArray fat = readSector(u32(header, 0x4C + 4 * fatIndex));
        return fat.isEmpty() ? 0xFFFFFFFEu : u32(fat, 4 * (sector % perFatSector));
    };
    // A chain read up to a limit.
    auto readChain = [&](quint32 start, qint64 limit) -> QByteArray {
        QByteArray out;
        quint32 s = start;
        for (int guard = 0; out.size() < limit && s < 0xFFFFFFFAu && guard < 4096; ++guard) {
            const QByteArray data = readSector(s);
            if (data.isEmpty())
                break;
            out += data;
            s = nextSector(s);
        }
        return out.left(limit);
    };

    const QByteArray dir = readChain(u32(header, 0x30), 64 * 128);
    quint32 start = 0xFFFFFFFEu;
    quint32 size = 0;
    quint32 rootStart = 0xFFFFFFFEu;
    quint32 rootSize = 0;
    for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
        const quint32 nameBytes = u16(dir, e + 0x40);
        const quint8 type = quint8(dir[e + 0x42]);
        if (type == 5) { // the root entry holds the mini stream
            rootStart = u32(dir, e + 0x74);
            rootSize = u32(dir, e + 0x78);
            continue;
        }
        if (nameBytes < 2 || nameBytes > 64 || type != 2)
            continue;
        QString name;
        for (quint32 i = 0; i + 2 < nameBytes; i += 2)
            name += QChar(static_cast<char16_t>(u16(dir, e + i)));
        if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
            start = u32(dir, e + 0x74);
            size = u32(dir, e + 0x78);
            break;
        }
    }
    if (start >= 0xFFFFFFFAu)
        return -1;
    const qint64 wanted = std::min<qint64>(size, 1 << 20);

    QByteArray stream;
    if (size >= cutoff) {
        stream = readChain(start, wanted);
    } else {
        // A small stream lives in the mini stream, in 64-byte sectors chained by the mini FAT.
        const quint32 miniShift = u16(header, 0x20);
        if (miniShift != 6 || rootStart >= 0xFFFFFFFAu)
            return -1;
        const QByteArray mini = readChain(rootStart, std::min<qint64>(rootSize, 1 << 20));
        const QByteArray miniFat = readChain(
            u32(header, 0x3C), qint64(std::min<quint32>(u32(header, 0x40), 64)) * sectorSize);
        quint32 s = start;
        for (int guard = 0; stream.size() < wanted && s < 0xFFFFFFFAu && guard < 16384; ++guard) {
            const qsizetype at = qsizetype(s) * 64;
            if (at + 64 > mini.size())
                break;
            stream += mini.mid(at, 64);
            s = u32(miniFat, 4 * qsizetype(s));
        }
        stream.truncate(wanted);
    }
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint32 type = u16(stream, at);
        const quint32 len = u16(stream, at + 2);
        if (type == 0x003D && len >= 12 && at + 4 + 12 <= stream.size())
            return static_cast<int>(u16(stream, at + 4 + 10));
        if (type == 0x000A && at > 0)
            break; // end of the workbook globals
        at += 4 + len;
    }
    return -1;
}

class XlsHandle {
public:
    ~XlsHandle() {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

SheetCells readXls(const QString& path) {
    XlsHandle xls;
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.handle);
    if (rc != FREEXL_OK)
        damaged(path, freexlMessage(rc));
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw EWorkbookError(
            QStringLiteral("The workbook %1 is protected by a password").arg(displayPath(path)));
    unsigned int sheetCount = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK ||
        sheetCount == 0)
        damaged(path, QStringLiteral("the workbook has no sheet"));
    int tab = xlsActiveTab(path);
    if (tab < 0 || tab >= static_cast<int>(sheetCount))
        tab = 0;
    rc = freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(tab));
    if (rc != FREEXL_OK)
        damaged(path, freexlMessage(rc));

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
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned int>(kMaxRow); ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK)
                continue;
            QString text;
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
            if (!text.isEmpty())
                sheet.setCell(static_cast<int>(r) + 1, c + 1, std::move(text));
        }
    }
    sheet.finish();
    return sheet;
}

} // namespace

SheetCells ReadActiveSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EWorkbookError(QStringLiteral("Cannot open the workbook %1: %2")
                                 .arg(displayPath(path), file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return readXlsx(path);
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1"))
        return readXls(path);
    throw EWorkbookError(
        QStringLiteral("%1 is not an Excel workbook (.xls or .xlsx)").arg(displayPath(path)));
}
