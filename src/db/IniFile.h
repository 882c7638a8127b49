#pragma once
// An INI file with the Windows profile semantics: section and key names match without regard
// to case, an absent file, section or key reads as the default, writing creates the file and
// the section, and every other line of the file is kept as it was. Writes go to disk with
// updateFile(), atomically, readable by the owner only.

#include <QString>
#include <QStringList>

class IniFile {
public:
    explicit IniFile(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Changes the value in memory; updateFile() writes it.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Writes the file whole; throws EIniFileException "Unable to write to <path>".
    void updateFile();

private:
    int findSection(const QString& section) const; // index of the header line, or -1
    int sectionEnd(int headerLine) const;          // first line after the section
    int findKey(int headerLine, const QString& key) const;

    QString m_fileName;
    QStringList m_lines;
    QString m_newline = QStringLiteral("\n");
    bool m_legacyEncoding = false; // file read as CP936: written back the same way
};
