/*
 * Opens an .xlsx zip with libzip and hands out its parts by name, reading each one whole and
 * charging the inflated bytes to the shared ReadBudget. resolvePart and relsPartOf turn
 * relationship targets and part names into package paths. readRelationships parses a part's .rels
 * into a hash keyed by Id, and typeIs matches the types found there. The package holds the open
 * archive and a reference to the budget, so it must outlive every read.
 */
#include "workbook/XlsxPackage.h"

#include "core/Errors.h"
#include "workbook/ReadBudget.h"

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

XlsxPackage::XlsxPackage(const QString& path, ReadBudget& budget) : m_path(path), m_budget(budget) {
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!m_zip) {
        zip_error_t ze;
        // libzip reports an open failure only as a code in err, so the code is wrapped in a
        // zip_error_t to get its message text.
        zip_error_init_with_code(&ze, err);
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        WorkbookDamaged(path, why);
    }
}

XlsxPackage::~XlsxPackage() {
    if (m_zip)
        zip_discard(m_zip);
}

bool XlsxPackage::has(const QString& name) const {
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

QByteArray XlsxPackage::read(const QString& name) const {
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        WorkbookDamaged(m_path, QStringLiteral("缺少部件 %1").arg(name));
    // The stat is used only for the size check and the reserve. A part whose entry has no valid
    // size is still read, and is charged chunk by chunk.
    zip_stat_t st;
    zip_stat_init(&st);
    QByteArray data;
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE)) {
        // The size the part claims is checked before anything is inflated, and what is
        // inflated is charged as it comes, whatever the claim.
        if (st.size > zip_uint64_t(m_budget.left()))
            m_budget.charge(m_budget.left() + 1);
        data.reserve(static_cast<qsizetype>(st.size));
    }
    zip_file_t* f = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!f)
        WorkbookDamaged(m_path, QStringLiteral("部件 %1 无法打开：%2")
                                    .arg(name, QString::fromUtf8(zip_strerror(m_zip))));
    // Inflates in 64 KiB chunks, and each chunk is charged before it is appended.
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            const QString why = QString::fromUtf8(zip_file_strerror(f));
            zip_fclose(f);
            WorkbookDamaged(m_path, QStringLiteral("部件 %1 无法读取：%2").arg(name, why));
        }
        if (n == 0)
            break;
        // A chunk larger than what is left, or data that would reach 2^31 − 64 bytes, is charged
        // as more than the budget has left.
        if (n > m_budget.left() || data.size() + n > (1ll << 31) - 64) {
            zip_fclose(f);
            m_budget.charge(m_budget.left() + 1);
        }
        m_budget.charge(n);
        data.append(buffer, static_cast<qsizetype>(n));
    }
    zip_fclose(f);
    return data;
}

QString resolvePart(const QString& fromPart, const QString& target) {
    QString joined;
    if (target.startsWith(QLatin1Char('/'))) {
        joined = target.mid(1);
    } else {
        // The target is taken relative to the folder of the referring part:
        // "xl/worksheets/sheet1.xml" and "../media/a.png" give "xl/media/a.png". When there is no
        // slash, as for the package root "", the target is used as it is.
        const int slash = fromPart.lastIndexOf(QLatin1Char('/'));
        joined = (slash >= 0 ? fromPart.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    for (const QString& seg : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        // A ".." above the package root is dropped, so "../../x.xml" from "xl/workbook.xml"
        // becomes "x.xml".
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(seg);
    }
    return out.join(QLatin1Char('/'));
}

QString relsPartOf(const QString& part) {
    // For the root "" the slash index is -1, so left(0) and mid(0) are both empty and the result
    // is "_rels/.rels".
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) +
           QStringLiteral(".rels");
}

QHash<QString, Relationship> readRelationships(const XlsxPackage& zip, const QString& path,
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
            // A later Relationship with the same Id replaces the earlier one.
            rels.insert(a.value(QLatin1String("Id")).toString(), rel);
        }
    }
    if (xml.hasError())
        WorkbookDamaged(path, QStringLiteral("%1：%2").arg(relsPart, xml.errorString()));
    return rels;
}

bool typeIs(const Relationship& rel, QLatin1String lastSegment) {
    // The slash is part of the match, so "sheet" does not match a type ending in "/worksheet".
    return rel.type.endsWith(QLatin1Char('/') + lastSegment);
}
