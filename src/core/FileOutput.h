#pragma once
// Writing an output file so that a failure leaves nothing behind and a success leaves the whole
// file. A regular file (or a new one) is written beside its final name and renamed over it; a
// path that names something else that can be written (a named pipe, a device such as
// /dev/stdout) is written into, never replaced. Failures carry the system's reason ("No space
// left on device").

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

// Writes the bytes to path whole or not at all. False with the reason in *why.
bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* why);

// For a library that writes a file by its name: it writes tempPath(), then commit() puts the
// file in place (renamed, or copied into a pipe or device). Until commit() succeeds the target
// is untouched, and the temporary file is removed however the writing ends.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Empty when no temporary file could be made (*why in errorString()).
    const QString& tempPath() const { return m_temp; }
    const QString& errorString() const { return m_error; }
    bool commit(QString* why);

private:
    QString m_path;
    QString m_temp;
    QString m_error;
    bool m_intoDevice = false;
};

// Bytes written as they come, for an output too large to hold: into path through a
// FileReplacement (nothing at path until finish() succeeds; a stream destroyed unfinished leaves
// nothing), or, for an empty path, straight to standard output. Writes go through a buffer of a
// fixed size. A failure throws EOutputError with the system's reason; the bytes already on
// standard output stay there.
class OutputStream {
public:
    explicit OutputStream(const QString& path);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void write(QByteArrayView bytes);
    // The rest of the buffer written; a file put in place.
    void finish();

private:
    void flush();
    [[noreturn]] void fail(int error);

    QString m_path;
    std::unique_ptr<FileReplacement> m_file;
    int m_fd = -1;
    QByteArray m_buffer;
};
