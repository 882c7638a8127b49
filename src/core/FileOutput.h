#pragma once
// Writing an output file so that a failure leaves nothing behind and a success leaves the whole
// file. A regular file (or a new one) is written beside its final name and renamed over it; a
// path that names something else that can be written (a named pipe, a device such as
// /dev/stdout) is written into, never replaced. Failures carry the system's reason ("No space
// left on device").

#include <QByteArray>
#include <QString>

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
