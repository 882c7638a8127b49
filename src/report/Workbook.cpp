#include "report/Workbook.h"

#include "core/Errors.h"
#include "report/FileOutput.h"
#include "report/ResultGrid.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>

#include <xlsxwriter.h>

#include <cerrno>

namespace {

// "A1"-style name of a sheet cell, row and column counted from 0.
QString cellName(int row, int col) {
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString libraryError(lxw_error err) {
    return QString::fromUtf8(lxw_strerror(err));
}

// Owns the workbook until it is closed; frees it on an error path.
class WorkbookHandle {
public:
    WorkbookHandle(const QByteArray& path, lxw_workbook_options* options)
        : m_wb(workbook_new_opt(path.constData(), options)) {}
    ~WorkbookHandle() {
        if (m_wb)
            lxw_workbook_free(m_wb);
    }
    WorkbookHandle(const WorkbookHandle&) = delete;
    WorkbookHandle& operator=(const WorkbookHandle&) = delete;

    lxw_workbook* get() const { return m_wb; }
    lxw_error close() {
        lxw_workbook* wb = m_wb;
        m_wb = nullptr;
        return workbook_close(wb); // frees the workbook in every case
    }

private:
    lxw_workbook* m_wb;
};

// A text that holds "_xHHHH_" would be read back as the character HHHH: its underscore is
// written as "_x005F_" so that the text reads back as written. (Control characters are
// escaped by the library itself.)
QString protectEscapes(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    return text.contains(QLatin1String("_x"))
               ? QString(text).replace(pattern, QStringLiteral("_x005F_\\1"))
               : text;
}

// Converts cell texts to NUL-terminated UTF-8 in one reused buffer.
class Utf8Buffer {
public:
    const char* convert(const QString& text) {
        const qsizetype need = m_encoder.requiredSpace(text.size()) + 1;
        if (m_buffer.size() < need)
            m_buffer.resize(need);
        char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
        *end = '\0';
        return m_buffer.constData();
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_buffer;
};

} // namespace

void WriteGridsToWorkbook(const QList<const ResultGrid*>& grids, const QString& path) {
    if (grids.isEmpty())
        throw EWorkbookError(QStringLiteral("No grid to write into %1").arg(path));

    // Check everything that can be checked before a file is touched.
    QSet<QString> names;
    for (const ResultGrid* g : grids) {
        const QString folded = g->name().toCaseFolded();
        if (names.contains(folded))
            throw EWorkbookError(
                QStringLiteral("Two grids share the sheet name '%1'").arg(g->name()));
        names.insert(folded);
        if (g->rowCount() > kWorkbookMaxRows || g->colCount() > kWorkbookMaxCols)
            throw EWorkbookError(
                QStringLiteral("Grid '%1' has %2 rows and %3 columns; a sheet holds at most %4 "
                               "rows and %5 columns")
                    .arg(g->name())
                    .arg(g->rowCount())
                    .arg(g->colCount())
                    .arg(kWorkbookMaxRows)
                    .arg(kWorkbookMaxCols));
    }

    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw EWorkbookError(
            QStringLiteral("Cannot write the workbook %1: the folder does not exist")
                .arg(QDir::toNativeSeparators(path)));
    if (target.isDir())
        throw EWorkbookError(QStringLiteral("Cannot write the workbook %1: it is a folder")
                                 .arg(QDir::toNativeSeparators(path)));

    // Written to a file of its own and put in place when whole: a failed export leaves no
    // partial file, and a pipe or device is written into, not replaced.
    FileReplacement output(path);
    if (output.tempPath().isEmpty())
        throw EWorkbookError(
            QStringLiteral("Cannot write the workbook %1: %2").arg(path, output.errorString()));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    WorkbookHandle wb(QFile::encodeName(output.tempPath()), &options);
    if (!wb.get())
        throw EWorkbookError(QStringLiteral("Cannot start the workbook %1").arg(path));

    // Every cell carries the text number format ("@", built-in format 49).
    lxw_format* text = workbook_add_format(wb.get());
    format_set_num_format_index(text, 49);

    Utf8Buffer utf8;
    for (const ResultGrid* g : grids) {
        const QByteArray sheetName = g->name().toUtf8();
        const lxw_error nameErr = workbook_validate_sheet_name(wb.get(), sheetName.constData());
        if (nameErr != LXW_NO_ERROR)
            throw EWorkbookError(QStringLiteral("'%1' cannot name a sheet: %2")
                                     .arg(g->name(), libraryError(nameErr)));
        lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheetName.constData());
        if (!ws)
            throw EWorkbookError(QStringLiteral("Cannot add the sheet '%1'").arg(g->name()));

        const int rows = g->rowCount();
        const int cols = g->colCount();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const QString& t = g->cell(c, r);
                const lxw_row_t row = static_cast<lxw_row_t>(r);
                const lxw_col_t col = static_cast<lxw_col_t>(c);
                const lxw_error err =
                    t.isEmpty() ? worksheet_write_blank(ws, row, col, text)
                                : worksheet_write_string(ws, row, col,
                                                         utf8.convert(protectEscapes(t)), text);
                if (err != LXW_NO_ERROR)
                    throw EWorkbookError(
                        QStringLiteral("Cell %1 of sheet '%2' cannot be written: %3")
                            .arg(cellName(r, c), g->name(), libraryError(err)));
            }
        }
    }

    errno = 0;
    const lxw_error err = wb.close();
    if (err != LXW_NO_ERROR) {
        // The library names the step that failed; the system tells why.
        const int error = errno;
        throw EWorkbookError(
            QStringLiteral("Cannot write the workbook %1: %2%3")
                .arg(path, libraryError(err),
                     error ? QStringLiteral(" (%1)").arg(qt_error_string(error)) : QString()));
    }
    QString why;
    if (!output.commit(&why))
        throw EWorkbookError(QStringLiteral("Cannot write the workbook %1: %2").arg(path, why));
}
