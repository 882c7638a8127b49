#pragma once
// An INI file with the Windows profile semantics: section and key names match without regard
// to case, an absent file, section or key reads as the default, writing creates the file and
// the section. Writes go to disk with updateFile(), atomically, readable by the owner only.
//
// The file is kept byte for byte: every line that a write does not change is written back
// exactly as it was read, whatever its encoding. Lines are read as UTF-8 where they are valid
// UTF-8 and in the ANSI code page (CP936) elsewhere; a file with a UTF-16 byte-order mark (as
// Notepad's "Unicode" and the Windows profile functions keep it) is read and written as
// UTF-16. New lines take the file's encoding and line ends.
//
// The file must be a regular file of at most 1 MB: a file that exists but is something else,
// is larger or cannot be read throws EIniFileException naming the file and the reason, so that
// it is never mistaken for an empty file, and never written over.

#include <QByteArray>
#include <QString>
#include <vector>

class IniFile {
public:
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    explicit IniFile(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Changes the value in memory; updateFile() writes it. The value reads back exactly as
    // given: one with blanks around it, or between a pair of like quotes, which the reader
    // drops, is written inside a further pair of double quotes. A value that cannot be one line
    // of this file (unstorableValue) throws EIniFileException naming the key, and nothing
    // changes.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Why the value cannot be written as one line of this file that reads back the same, as a
    // phrase to follow the value's name ("" when it can): a line break or NUL
    // (LineBreakProblem), or a character that the file's encoding cannot hold.
    QString unstorableValue(const QString& value) const;
    // The part that holds for every file: CR, LF and NUL are refused (a value is one line).
    static QString LineBreakProblem(const QString& value);
    // Writes the file whole; throws EIniFileException "Unable to write to <path>".
    void updateFile();

private:
    enum class Encoding { Utf8, Ansi, Utf16Le, Utf16Be };
    struct Line {
        QString text;    // without its line end
        QByteArray body; // the bytes of the text, as read or encoded here
        QByteArray end;  // the bytes of its line end ("" for a last line without one)
    };

    int findSection(const QString& section) const; // index of the header line, or -1
    int sectionEnd(int headerLine) const;          // first line after the section
    int findKey(int headerLine, const QString& key) const;
    void read(const QByteArray& bytes);
    QByteArray encode(const QString& text) const;
    // A line's text as read() makes it of its bytes (not for UTF-16 files).
    static QString decodeLine(const QByteArray& body, bool* ansi);
    void insertLine(int at, const QString& text);

    QString m_fileName;
    std::vector<Line> m_lines;
    QByteArray m_bom;
    QByteArray m_tail; // what follows the last whole UTF-16 unit
    QString m_newline = QStringLiteral("\n");
    Encoding m_encoding = Encoding::Utf8; // of the lines made here
};
