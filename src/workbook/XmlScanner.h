#pragma once
// A scanner of XML on its raw UTF-8 bytes, for the parts that hold nearly all of a workbook's
// bytes (the sheet and its shared strings), where a general XML reader was twice as slow: start
// and end tags with their local names (any namespace prefix dropped), attributes, text with
// entity and character references, CDATA, comments and processing instructions. A part that
// ends inside a tag, a comment or an element being read is refused as damaged.

#include "workbook/ReadBudget.h"

#include <QByteArray>
#include <QString>

#include <cstring>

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
                    fail(QStringLiteral("CDATA 段没有结束"));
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
            fail(QStringLiteral("标记没有结束"));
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
                fail(QStringLiteral("部件在元素中间结束"));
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
                fail(QStringLiteral("部件在元素中间结束"));
            default:
                break;
            }
        }
        return out;
    }

    [[noreturn]] void fail(const QString& why) const {
        WorkbookDamaged(m_path, QStringLiteral("%1：%2").arg(m_part, why));
    }

    // Text with its entity and character references resolved (an unknown entity stays as
    // written).
    static QString decode(const char* b, const char* e);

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
            fail(QStringLiteral("标记没有结束"));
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
