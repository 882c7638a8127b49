#pragma once
// The generic half of writing a new .xlsx workbook through libxlsxwriter: the file staged
// beside its target and put in place whole, sheets named by the library's rules, cell texts
// converted to UTF-8 and protected from reading back as escapes, and every failure an
// EWorkbookError that names the cell. What goes into which cell is the caller's.

#include "workbook/SheetLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringEncoder>

#include <memory>

#include <xlsxwriter.h>

class FileReplacement;

// "A1"-style name of a sheet cell, row and column counted from 0.
QString SheetCellName(int row, int col);

// The library's words for an error.
QString XlsxWriterError(lxw_error err);

// A text that holds "_xHHHH_" would be read back as the character HHHH: its underscore is
// written as "_x005F_" so that the text reads back as written. (Control characters are
// escaped by the library itself.)
QString ProtectEscapes(const QString& text);

// Converts cell texts to NUL-terminated UTF-8 in one reused buffer.
class Utf8Buffer {
public:
    const char* convert(const QString& text);

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_buffer;
};

// A new workbook at path: the target checked, written to a file of its own beside it and put in
// place by finish() when whole, so that a failed export leaves no partial file and a pipe or
// device is written into, not replaced. Rows are streamed to the file as they are written
// (the library's constant-memory mode): each row must be written whole before the next.
class StagedWorkbook {
public:
    explicit StagedWorkbook(const QString& path);
    ~StagedWorkbook();
    StagedWorkbook(const StagedWorkbook&) = delete;
    StagedWorkbook& operator=(const StagedWorkbook&) = delete;

    lxw_workbook* get() const { return m_wb; }

    // A sheet of that name; the name checked by the library's rules first.
    lxw_worksheet* addSheet(const QString& name);

    // Closes the workbook and puts the file in place.
    void finish();

private:
    QString m_path;
    std::unique_ptr<FileReplacement> m_output;
    lxw_workbook* m_wb = nullptr;
};

// Throws the error of a cell that could not be written, unless err is none.
void CheckCellWrite(lxw_error err, int row, int col, const QString& sheet);

// One sheet being written: texts and numbers into its cells, rows and columns from 0.
class SheetOutput {
public:
    SheetOutput(lxw_worksheet* ws, const QString& name) : m_ws(ws), m_name(name) {}

    lxw_worksheet* get() const { return m_ws; }
    const QString& name() const { return m_name; }

    // A text cell; an empty text gives a blank cell that still carries the format.
    void text(int row, int col, const QString& text, lxw_format* format);
    // The same from the text's UTF-8 bytes, without a conversion where none is needed.
    void textUtf8(int row, int col, QByteArrayView text, lxw_format* format);
    void number(int row, int col, double value, lxw_format* format);

private:
    lxw_worksheet* m_ws;
    QString m_name;
    Utf8Buffer m_utf8;
    QByteArray m_bytes; // textUtf8's text with its NUL
};
