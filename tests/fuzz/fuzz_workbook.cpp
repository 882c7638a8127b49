// The workbook reader on any file: either cells or a clear error (EWorkbookError), never a
// crash, and never more cells than the limits of a sheet. The format is told by the file's
// first bytes, so one target covers .xlsx and .xls. An input that starts with "XML\n" is
// packed into a sound .xlsx first (sheet part, then after a line "--\n" the shared strings),
// so that mutations reach the XML instead of failing the zip's checksums.

#include "FuzzTarget.h"

#include "core/Errors.h"
#include "workbook/WorkbookReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <zip.h>

namespace {

// The part's bytes must outlive zip_close(): the caller keeps them.
bool addPart(zip_t* zip, const char* name, const QByteArray& data) {
    zip_source_t* src =
        zip_source_buffer(zip, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    if (!src)
        return false;
    if (zip_file_add(zip, name, src, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(src);
        return false;
    }
    zip_set_file_compression(zip, zip_name_locate(zip, name, 0), ZIP_CM_STORE, 0);
    return true;
}

void writeXlsx(const QString& path, const QByteArray& body) {
    const qsizetype cut = body.indexOf("\n--\n");
    const QByteArray sheet = cut < 0 ? body : body.left(cut);
    const QByteArray shared = cut < 0 ? QByteArray() : body.mid(cut + 4);
    QFile::remove(path);
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        FuzzFail("cannot create the package");
    const QByteArray workbook =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    const bool ok = addPart(zip, "xl/workbook.xml", workbook) &&
                    addPart(zip, "xl/_rels/workbook.xml.rels", rels) &&
                    addPart(zip, "xl/worksheets/sheet1.xml", sheet) &&
                    (cut < 0 || addPart(zip, "xl/sharedStrings.xml", shared));
    if (!ok || zip_close(zip) != 0)
        FuzzFail("cannot write the package");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QDir::temp().filePath(
        QStringLiteral("tambrix-fuzz-workbook-%1.bin").arg(QCoreApplication::applicationPid()));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (input.startsWith("XML\n")) {
        writeXlsx(path, input.mid(4));
    } else {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FuzzFail("cannot write the input file");
        f.write(input);
    }
    try {
        const SheetCells sheet = ReadActiveSheet(path);
        if (sheet.maxRow() > 1048576 || sheet.maxCol() > 16384)
            FuzzFail("a sheet beyond the limits");
        if (sheet.maxRow() > 0 && sheet.maxCol() > 0)
            (void)sheet.cell(sheet.maxRow(), sheet.maxCol()).size();
    } catch (const ETambrixError&) {
    }
    QFile::remove(path);
    return 0;
}
