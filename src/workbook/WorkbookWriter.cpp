/*
 * Writes a new .xlsx through libxlsxwriter. StagedWorkbook checks the target, opens the workbook
 * in constant-memory mode on a FileReplacement's temporary path, hands out sheets, and in finish()
 * closes the workbook and commits the file. SheetOutput writes texts and numbers into one sheet.
 * Each library error becomes an EWorkbookError; for a cell write, CheckCellWrite names the cell.
 * If finish() is never reached, the destructor frees the workbook unclosed.
 */
#include "workbook/WorkbookWriter.h"

#include "core/Errors.h"
#include "core/FileOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

QString SheetCellName(int row, int col) {
    QString letters;
    // Letters in bijective base 26 of col + 1: col 27 gives c = 28 and letter B, then c = 1 and
    // letter A, so "AB"; row 0 gives "1".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString XlsxWriterError(lxw_error err) {
    return QString::fromUtf8(lxw_strerror(err));
}

QString ProtectEscapes(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    // The plain contains check skips the regex for most texts. Each match keeps its hex digits
    // through \1 behind the added _x005F_, so "_x0041_" becomes "_x005F_x0041_".
    return text.contains(QLatin1String("_x"))
               ? QString(text).replace(pattern, QStringLiteral("_x005F_\\1"))
               : text;
}

const char* Utf8Buffer::convert(const QString& text) {
    // requiredSpace gives a bound on the UTF-8 size for the text's UTF-16 length, and one more
    // byte holds the NUL. The buffer only grows, so later texts reuse its room.
    const qsizetype need = m_encoder.requiredSpace(text.size()) + 1;
    if (m_buffer.size() < need)
        m_buffer.resize(need);
    char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
    *end = '\0';
    // The pointer stays valid only until the next convert on this buffer.
    return m_buffer.constData();
}

StagedWorkbook::StagedWorkbook(const QString& path)
    : m_path(path), m_output(std::make_unique<FileReplacement>(path)) {
    const QFileInfo target(path);
    if (!target.absoluteDir().exists())
        throw EWorkbookError(
            QStringLiteral("无法写入工作簿 %1：文件夹不存在").arg(QDir::toNativeSeparators(path)));
    if (target.isDir())
        throw EWorkbookError(QStringLiteral("无法写入工作簿 %1：这是一个文件夹")
                                 .arg(QDir::toNativeSeparators(path)));
    // An empty temporary path means the staged file could not be made.
    if (m_output->tempPath().isEmpty())
        throw EWorkbookError(
            QStringLiteral("无法写入工作簿 %1：%2").arg(path, m_output->errorString()));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_wb = workbook_new_opt(QFile::encodeName(m_output->tempPath()).constData(), &options);
    if (!m_wb)
        throw EWorkbookError(QStringLiteral("无法建立工作簿 %1").arg(path));
}

StagedWorkbook::~StagedWorkbook() {
    if (m_wb)
        lxw_workbook_free(m_wb); // not closed: an error path
}

lxw_worksheet* StagedWorkbook::addSheet(const QString& name) {
    const QByteArray sheetName = name.toUtf8();
    const lxw_error nameErr = workbook_validate_sheet_name(m_wb, sheetName.constData());
    if (nameErr != LXW_NO_ERROR)
        throw EWorkbookError(
            QStringLiteral("“%1”不能用作工作表名称（%2）").arg(name, XlsxWriterError(nameErr)));
    lxw_worksheet* ws = workbook_add_worksheet(m_wb, sheetName.constData());
    if (!ws)
        throw EWorkbookError(QStringLiteral("无法添加工作表 %1").arg(name));
    return ws;
}

void StagedWorkbook::finish() {
    // errno is cleared so that any value found after a failed close comes from that close and is
    // not left over.
    errno = 0;
    lxw_workbook* wb = m_wb;
    // m_wb is cleared before the close, so the destructor never frees a workbook that
    // workbook_close has already freed, even when this throws.
    m_wb = nullptr;
    const lxw_error err = workbook_close(wb); // frees the workbook in every case
    if (err != LXW_NO_ERROR) {
        // The library names the step that failed; the system tells why.
        const int error = errno;
        throw EWorkbookError(
            QStringLiteral("无法写入工作簿 %1（%2%3）")
                .arg(m_path, XlsxWriterError(err),
                     error ? QStringLiteral(" (%1)").arg(qt_error_string(error)) : QString()));
    }
    QString why;
    // The staged file is committed to the target only after a successful close.
    if (!m_output->commit(&why))
        throw EWorkbookError(QStringLiteral("无法写入工作簿 %1：%2").arg(m_path, why));
}

void CheckCellWrite(lxw_error err, int row, int col, const QString& sheet) {
    if (err != LXW_NO_ERROR)
        throw EWorkbookError(QStringLiteral("工作表 %2 的单元格 %1 无法写入（%3）")
                                 .arg(SheetCellName(row, col), sheet, XlsxWriterError(err)));
}

void SheetOutput::text(int row, int col, const QString& text, lxw_format* format) {
    const lxw_row_t r = static_cast<lxw_row_t>(row);
    const lxw_col_t c = static_cast<lxw_col_t>(col);
    CheckCellWrite(text.isEmpty() ? worksheet_write_blank(m_ws, r, c, format)
                                  : worksheet_write_string(
                                        m_ws, r, c, m_utf8.convert(ProtectEscapes(text)), format),
                   row, col, m_name);
}

void SheetOutput::textUtf8(int row, int col, QByteArrayView utf8, lxw_format* format) {
    // Bytes holding "_x" need ProtectEscapes, and empty text needs a blank cell, so both go
    // through text(); all other bytes are copied as they are with a NUL added.
    if (utf8.isEmpty() || utf8.contains(QByteArrayView("_x"))) {
        text(row, col, QString::fromUtf8(utf8), format);
        return;
    }
    m_bytes.resize(utf8.size() + 1); // keeps its room: no allocation per cell
    std::memcpy(m_bytes.data(), utf8.data(), static_cast<size_t>(utf8.size()));
    m_bytes[utf8.size()] = '\0';
    CheckCellWrite(worksheet_write_string(m_ws, static_cast<lxw_row_t>(row),
                                          static_cast<lxw_col_t>(col), m_bytes.constData(), format),
                   row, col, m_name);
}

void SheetOutput::number(int row, int col, double value, lxw_format* format) {
    CheckCellWrite(worksheet_write_number(m_ws, static_cast<lxw_row_t>(row),
                                          static_cast<lxw_col_t>(col), value, format),
                   row, col, m_name);
}
