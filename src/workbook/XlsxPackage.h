#pragma once
// The zip package of an .xlsx workbook: its parts, read whole within the budget, and the
// relationships between them.

#include <QHash>
#include <QString>

class ReadBudget;
struct zip;

class XlsxPackage {
public:
    // Opens the package; a file that is no zip is refused as damaged.
    XlsxPackage(const QString& path, ReadBudget& budget);
    ~XlsxPackage();
    XlsxPackage(const XlsxPackage&) = delete;
    XlsxPackage& operator=(const XlsxPackage&) = delete;

    // Part names are matched without regard to case.
    bool has(const QString& name) const;
    // The whole part, uncompressed; throws when it is missing or cannot be read.
    QByteArray read(const QString& name) const;

private:
    QString m_path;
    ReadBudget& m_budget;
    struct zip* m_zip = nullptr;
};

// A part name relative to the folder of the part that refers to it ("xl/workbook.xml" and
// "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml"; "/xl/x.xml" is absolute).
QString resolvePart(const QString& fromPart, const QString& target);

// The relationships part that belongs to a part ("xl/workbook.xml" →
// "xl/_rels/workbook.xml.rels").
QString relsPartOf(const QString& part);

struct Relationship {
    QString type;
    QString target; // resolved part name
    bool external = false;
};

// A part's relationships by id; none when it has no relationships part.
QHash<QString, Relationship> readRelationships(const XlsxPackage& zip, const QString& path,
                                               const QString& part);

// Whether the relationship's type ends in that segment ("worksheet", "sharedStrings").
bool typeIs(const Relationship& rel, QLatin1String lastSegment);
