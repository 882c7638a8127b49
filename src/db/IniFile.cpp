/*
 * Reads an INI file into a list of lines, each holding its decoded text, its original bytes and
 * its line-end bytes, so that updateFile() can write every unchanged line back byte for byte. The
 * constructor reads the bytes, and read() splits and decodes them, fixing the encoding and newline
 * that encode() and insertLine() then use for new lines. readString and writeString find a header
 * with findSection, bound the section with sectionEnd and look the key up with findKey, all
 * matching names without regard to case. writeString only edits or inserts lines in memory;
 * nothing reaches disk until updateFile() joins the BOM, bodies, ends and the UTF-16 tail.
 */
#include "db/IniFile.h"

#include "core/AnsiCodePage.h"
#include "core/Errors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name between the brackets, trimmed inside as well: "[ Net ]" gives "Net"; a line that is not
// a header gives an empty string.
QString sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

// Any trimmed line beginning with '[' and ending with ']' counts, so an empty "[]" still ends the
// previous section in sectionEnd.
bool isSectionHeader(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// Splits "key=value"; false for lines without '=' or comment lines.
bool splitEntry(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; leading blanks do not
    // matter because the key is trimmed afterwards.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    // Example: `path = "  x "` gives the value `  x ` after the trim and the quote strip, while
    // `'a"` keeps both quotes because they differ.
    QString v = line.mid(eq + 1).trimmed();
    // Like the profile functions: one pair of enclosing quotes is not part of the value.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

// The value as written after '=': inside a pair of double quotes where the reader would
// otherwise drop something of it (blanks around it, or a pair of like quotes around it).
QString storedValue(const QString& value) {
    // Example: `  x` is stored as `"  x"` and `"a"` as `""a""`, which splitEntry reads back by
    // stripping one pair; a value without outer blanks or a matching quote pair is stored as it
    // is.
    const bool quoted = value.size() >= 2 &&
                        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                        value.back() == value.front();
    if (quoted || value.trimmed().size() != value.size())
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace

// An absent file leaves m_lines empty with UTF-8 and "\n" as the defaults, so writeString builds
// the file from nothing and updateFile creates it; any other failure throws instead of reading as
// empty.
IniFile::IniFile(const QString& fileName) : m_fileName(fileName) {
    // Opened without blocking (a named pipe would wait for a writer), then checked on the open
    // file itself: a regular file of at most kMaxFileSize bytes.
    const int fd =
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return; // absent: every value reads as its default
        throw EIniFileException(
            QStringLiteral("无法读取设置文件 %1：%2").arg(fileName, qt_error_string(errno)));
    }
    // Closes the descriptor on every way out of the constructor, each throw below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw EIniFileException(
            QStringLiteral("无法读取设置文件 %1：%2").arg(fileName, qt_error_string(errno)));
    if (!S_ISREG(st.st_mode))
        throw EIniFileException(
            QStringLiteral("无法读取设置文件 %1：它不是普通文件").arg(fileName));
    const auto tooLarge = [&] {
        return EIniFileException(QStringLiteral("无法读取设置文件 %1：文件太大（超过 %2 KB）")
                                     .arg(fileName)
                                     .arg(kMaxFileSize / 1024));
    };
    if (st.st_size > kMaxFileSize)
        throw tooLarge();
    // One byte beyond the limit is read so that a file that grew past kMaxFileSize after fstat is
    // reported rather than cut short.
    QByteArray bytes(kMaxFileSize + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // read() may return fewer bytes than asked, so the loop goes on until end of file (n == 0) or
    // a full buffer, retrying calls interrupted by a signal.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EIniFileException(
                QStringLiteral("无法读取设置文件 %1：%2").arg(fileName, qt_error_string(errno)));
        if (n == 0)
            break;
        got += n;
    }
    if (got > kMaxFileSize)
        throw tooLarge(); // it grew while being read
    bytes.truncate(got);
    read(bytes);
}

void IniFile::read(const QByteArray& bytes) {
    // Only a two-byte UTF-16 BOM takes this path; any other file, with or without a UTF-8 BOM, is
    // split into byte lines below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // UTF-16: lines end at the unit '\n'; every byte stays with its line.
        const bool le = bytes.startsWith("\xFF\xFE");
        m_encoding = le ? Encoding::Utf16Le : Encoding::Utf16Be;
        m_bom = bytes.left(2);
        const qsizetype n = bytes.size();
        Line line;
        // Starts after the BOM and stops before a lone last byte, which goes to m_tail.
        for (qsizetype i = 2; i + 1 < n; i += 2) {
            const char16_t unit = le ? char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8)
                                     : char16_t(quint8(bytes[i]) << 8 | quint8(bytes[i + 1]));
            if (unit == u'\n') {
                line.end = bytes.mid(i, 2);
                // For a "\r\n" pair the CR unit moves from text and body into end, so body plus
                // end still equals the bytes read, and new lines will use CRLF.
                if (line.text.endsWith(QLatin1Char('\r'))) {
                    line.text.chop(1);
                    line.body.chop(2);
                    line.end.prepend(bytes.mid(i - 2, 2));
                    m_newline = QStringLiteral("\r\n");
                }
                m_lines.push_back(std::move(line));
                line = Line();
                continue;
            }
            line.text += QChar(unit);
            line.body += bytes.mid(i, 2);
        }
        if (n % 2 == 1)
            m_tail = bytes.right(1); // an odd last byte stays last, lines added keep to units
        // Text after the last '\n' is kept only when there is some; a file ending in '\n' adds no
        // empty last line.
        if (!line.body.isEmpty())
            m_lines.push_back(std::move(line));
        return;
    }

    qsizetype from = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = bytes.left(3);
        from = 3;
    }
    // ansiLines: some line was not valid UTF-8; utf8Lines: some line decoded to fewer characters
    // than bytes, so it held multibyte UTF-8.
    bool ansiLines = false;
    bool utf8Lines = false;
    while (from < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', from);
        Line line;
        if (nl < 0) {
            line.body = bytes.mid(from);
            from = bytes.size();
        } else {
            qsizetype bodyEnd = nl;
            // The bodyEnd > from test keeps a bare "\n" line from looking at the previous line's
            // last byte; one CRLF anywhere makes CRLF the newline for added lines.
            if (bodyEnd > from && bytes[bodyEnd - 1] == '\r') {
                --bodyEnd;
                m_newline = QStringLiteral("\r\n");
            }
            line.body = bytes.mid(from, bodyEnd - from);
            line.end = bytes.mid(bodyEnd, nl + 1 - bodyEnd);
            from = nl + 1;
        }
        bool ansi = false;
        line.text = decodeLine(line.body, &ansi);
        if (ansi)
            ansiLines = true;
        else if (line.text.size() != line.body.size())
            utf8Lines = true;
        m_lines.push_back(std::move(line));
    }
    // New lines are encoded in the ANSI code page only when some line needed it, no line was
    // multibyte UTF-8 and there is no UTF-8 BOM; a pure ASCII file stays UTF-8.
    if (ansiLines && !utf8Lines && m_bom.isEmpty())
        m_encoding = Encoding::Ansi;
}

QString IniFile::decodeLine(const QByteArray& body, bool* ansi) {
    // Stateless, so each line is judged on its own: any invalid UTF-8 in it sends the whole line
    // to FromAnsi.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    *ansi = utf8.hasError();
    // Files copied from Windows machines are in the ANSI code page.
    return *ansi ? FromAnsi(body) : text;
}

QByteArray IniFile::encode(const QString& text) const {
    switch (m_encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Ansi:
        return ToAnsi(text);
    case Encoding::Utf16Le:
    // Each QChar is one 16-bit unit, so surrogate pairs pass through as two units; no BOM is
    // added, since updateFile writes m_bom once.
    case Encoding::Utf16Be: {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const char lo = char(u & 0xFF);
            const char hi = char(u >> 8);
            if (m_encoding == Encoding::Utf16Le)
                out.append(lo).append(hi);
            else
                out.append(hi).append(lo);
        }
        return out;
    }
    }
    return QByteArray();
}

// Example: appending after a last line "a=1" that has no line end first gives that line m_newline,
// so the two do not run together.
void IniFile::insertLine(int at, const QString& text) {
    // A last line without a line end gets one before a line follows it.
    if (at > 0 && m_lines[size_t(at - 1)].end.isEmpty())
        m_lines[size_t(at - 1)].end = encode(m_newline);
    m_lines.insert(m_lines.begin() + at, Line{text, encode(text), encode(m_newline)});
}

// The first matching header wins; a later section with the same name is never found.
int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const QString& t = m_lines[size_t(i)].text;
        if (isSectionHeader(t) && sectionName(t).compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const {
    int i = headerLine + 1;
    while (i < int(m_lines.size()) && !isSectionHeader(m_lines[size_t(i)].text))
        ++i;
    return i;
}

// Looks only between the header and the next header, and the first matching key wins.
int IniFile::findKey(int headerLine, const QString& key) const {
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        QString k, v;
        if (splitEntry(m_lines[size_t(i)].text, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    // findKey already saw splitEntry succeed on this line, so k and v are filled.
    QString k, v;
    splitEntry(m_lines[size_t(line)].text, &k, &v);
    return v;
}

QString IniFile::LineBreakProblem(const QString& value) {
    for (const QChar ch : value)
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch == QChar(u'\0'))
            return QStringLiteral(
                "不能含换行符（CR、LF）或空字符（NUL）：设置文件中每个值只占一行");
    return QString();
}

QString IniFile::unstorableValue(const QString& value) const {
    const QString problem = LineBreakProblem(value);
    if (!problem.isEmpty())
        return problem;
    // UTF-16 files need only the line-break check, because encode keeps each unit as it is.
    if (m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be)
        return QString(); // every UTF-16 unit but the line break is kept as it is
    // The line must read back as written: every character encoded, and the bytes not taken for
    // another encoding (GBK bytes that happen to be valid UTF-8).
    const auto readsBack = [this](const QString& text) {
        bool ansi = false;
        return decodeLine(encode(text), &ansi) == text;
    };
    // Checked on the stored form, added quotes included, since that is what is written.
    if (readsBack(storedValue(value)))
        return QString();
    const QString encoding =
        m_encoding == Encoding::Ansi ? QStringLiteral("GBK") : QStringLiteral("UTF-8");
    // Only when the whole fails are the characters tried one at a time, a surrogate pair as one,
    // to name the first that fails; if each passes alone, the general message is given.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const qsizetype n = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString ch = value.mid(i, n);
        if (!readsBack(ch))
            return QStringLiteral("含有设置文件的编码（%1）存不下的字符“%2”").arg(encoding, ch);
        i += n - 1;
    }
    return QStringLiteral("无法按设置文件的编码（%1）原样存入").arg(encoding);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString problem = unstorableValue(value);
    if (!problem.isEmpty())
        throw EIniFileException(QStringLiteral("“%1”的值").arg(key) + problem);
    const QString entry = key + QLatin1Char('=') + storedValue(value);
    int header = findSection(section);
    // A missing section is appended at the end: a blank line first unless the last line is already
    // blank, then the header and the entry.
    if (header < 0) {
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            insertLine(int(m_lines.size()), QString());
        insertLine(int(m_lines.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(int(m_lines.size()), entry);
        return;
    }
    const int line = findKey(header, key);
    // An existing key keeps its place and its line end; the key is rewritten in the spelling given
    // here.
    if (line >= 0) {
        Line& l = m_lines[size_t(line)];
        l.text = entry;
        l.body = encode(entry); // its line end stays as it was
        return;
    }
    // After the section's last non-blank line.
    int insertAt = sectionEnd(header);
    while (insertAt > header + 1 && m_lines[size_t(insertAt - 1)].text.trimmed().isEmpty())
        --insertAt;
    insertLine(insertAt, entry);
}

void IniFile::updateFile() {
    // The BOM, each line's body and end in read order, then the odd UTF-16 byte.
    QByteArray bytes = m_bom;
    for (const Line& line : m_lines)
        bytes += line.body + line.end;
    bytes += m_tail;

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place; the new file is readable and writable by the owner only.
    QSaveFile f(m_fileName);
    bool ok = f.open(QIODevice::WriteOnly);
    ok = ok && f.write(bytes) == bytes.size();
    ok = ok && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && f.commit();
    if (!ok) {
        f.cancelWriting();
        throw EIniFileException(QStringLiteral("Unable to write to ") + m_fileName);
    }
}
