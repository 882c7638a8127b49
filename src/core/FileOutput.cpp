/*
 * Writes output so that the target either keeps its old content or gets every byte. A regular file
 * is written to a mkstemp file beside it, given the old file's mode (or the umask default), synced
 * and renamed over the target; pipes and devices are opened and written into directly.
 * FileReplacement holds such a temporary for a library that writes by name, and its destructor
 * unlinks it unless commit() renamed it. OutputStream buffers writes and sends each full buffer
 * either to a FileReplacement's temporary through a raw descriptor or to stdout. finish() must run
 * to sync, close and commit; without it the temporary is removed.
 */
#include "core/FileOutput.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    // qt_error_string turns an errno value into the system's message text.
    return qt_error_string(error);
}

// Something that exists at path and is neither a regular file nor a folder.
bool isDevice(const QString& path) {
    struct stat st;
    // stat follows symbolic links, so a link to /dev/stdout counts as a device; a missing path
    // gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes, QString* why) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop resumes at done until every byte is
        // written.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal interrupting the call is not a failure: the same write is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so it is reported with the no-space reason.
        if (n <= 0) {
            *why = systemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += n;
    }
    return true;
}

bool writeIntoDevice(const QString& path, const QByteArray& bytes, QString* why) {
    // Without O_CREAT or O_TRUNC only something that already exists is opened, and it is not
    // emptied.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    bool ok = writeAll(fd, bytes, why);
    // A close error is reported only when the writing succeeded, so the first reason stays in
    // *why.
    if (::close(fd) != 0 && ok) {
        *why = systemReason(errno);
        ok = false;
    }
    return ok;
}

// The file at from written into the pipe or device at path, a block at a time.
bool copyIntoDevice(const QString& from, const QString& path, QString* why) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    bool ok = true;
    // One 1 MiB block is allocated and reused for every read.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        // A read error records its reason, and the check below then ends the loop; 0 means end of
        // file.
        if (n < 0) {
            *why = in.errorString();
            ok = false;
        }
        if (n <= 0)
            break;
        // fromRawData wraps the n bytes that were read without copying them.
        if (!writeAll(fd, QByteArray::fromRawData(block.constData(), n), why)) {
            ok = false;
            break;
        }
    }
    if (::close(fd) != 0 && ok) {
        *why = systemReason(errno);
        ok = false;
    }
    return ok;
}

// A new file beside path, open for writing; its name in *temp.
int makeTempBeside(const QString& path, QString* temp, QString* why) {
    // mkstemp replaces the six X's with a unique suffix and creates the file for its owner only,
    // which is why finalMode is applied later.
    QByteArray name = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        *why = systemReason(errno);
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    *temp = QFile::decodeName(name);
    return fd;
}

// The mode the finished file gets: that of the file it replaces, else what a new file gets.
mode_t finalMode(const QString& path) {
    struct stat st;
    // 07777 keeps the old file's permission, setuid, setgid and sticky bits.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return st.st_mode & 07777;
    // umask can only be read by setting it, so it is put back at once; with a mask of 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool WriteFileWhole(const QString& path, const QByteArray& bytes, QString* why) {
    // A folder is refused with EISDIR before any temporary file is made.
    if (QFileInfo(path).isDir()) {
        *why = systemReason(EISDIR);
        return false;
    }
    if (isDevice(path))
        return writeIntoDevice(path, bytes, why);
    QString temp;
    const int fd = makeTempBeside(path, &temp, why);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes, why);
    // The mode is set through the open descriptor before the file takes its final name.
    if (ok && ::fchmod(fd, finalMode(path)) != 0) {
        *why = systemReason(errno);
        ok = false;
    }
    // fsync comes before rename, so the final name never points at data that is not yet on disk.
    if (ok && ::fsync(fd) != 0) {
        *why = systemReason(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *why = systemReason(errno);
        ok = false;
    }
    // The temporary lies in the same folder, so rename replaces the target in one step within one
    // file system.
    if (ok &&
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        *why = systemReason(errno);
        ok = false;
    }
    // Any failure removes the temporary; after a successful rename that name no longer exists.
    if (!ok)
        ::unlink(QFile::encodeName(temp).constData());
    return ok;
}

FileReplacement::FileReplacement(const QString& path) : m_path(path) {
    m_intoDevice = isDevice(path);
    // A pipe or device gets the finished bytes copied into it: the file is made in the
    // temporary folder. A regular file is made beside its final name, to be renamed.
    const QString beside =
        m_intoDevice ? QDir::temp().filePath(QStringLiteral("tambrix-output")) : path;
    const int fd = makeTempBeside(beside, &m_temp, &m_error);
    // Only the name is kept, for the library to open. On failure m_temp stays empty and m_error
    // holds the reason.
    if (fd >= 0)
        ::close(fd);
}

FileReplacement::~FileReplacement() {
    // commit() clears m_temp after a rename, so the finished file survives. A copy into a device
    // leaves m_temp set, so the temporary is removed here.
    if (!m_temp.isEmpty())
        ::unlink(QFile::encodeName(m_temp).constData());
}

bool FileReplacement::commit(QString* why) {
    if (m_temp.isEmpty()) {
        *why = m_error;
        return false;
    }
    if (m_intoDevice)
        return copyIntoDevice(m_temp, m_path, why);
    // chmod works by name here, because no descriptor is held.
    if (::chmod(QFile::encodeName(m_temp).constData(), finalMode(m_path)) != 0 ||
        ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) !=
            0) {
        *why = systemReason(errno);
        return false;
    }
    m_temp.clear(); // it is the file now
    return true;
}

// ---- OutputStream ----------------------------------------------------------------------------

namespace {
constexpr qsizetype kStreamBuffer = 256 * 1024;
} // namespace

OutputStream::OutputStream(const QString& path) : m_path(path) {
    // The room is reserved once; write() flushes before the buffer would grow past it.
    m_buffer.reserve(kStreamBuffer);
    // An empty path means standard output: there is no FileReplacement, and m_fd stays -1.
    if (m_path.isEmpty())
        return;
    if (QFileInfo(path).isDir())
        fail(EISDIR);
    m_file = std::make_unique<FileReplacement>(path);
    if (m_file->tempPath().isEmpty())
        throw EOutputError(QStringLiteral("cannot write %1: %2").arg(path, m_file->errorString()));
    m_fd =
        ::open(QFile::encodeName(m_file->tempPath()).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (m_fd < 0)
        fail(errno);
}

OutputStream::~OutputStream() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void OutputStream::write(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return; // its data may be null, which memcpy must not see
    // With 200 KiB buffered, a 100 KiB write first flushes those 200 KiB and leaves 100 KiB
    // buffered.
    if (m_buffer.size() + bytes.size() > kStreamBuffer)
        flush();
    const qsizetype at = m_buffer.size(); // within the room reserved: no allocation
    m_buffer.resize(at + bytes.size());
    std::memcpy(m_buffer.data() + at, bytes.data(), static_cast<size_t>(bytes.size()));
}

void OutputStream::flush() {
    if (m_buffer.isEmpty())
        return;
    // A descriptor means the temporary file; otherwise the bytes go to standard output.
    if (m_fd >= 0) {
        QString why;
        if (!writeAll(m_fd, m_buffer, &why))
            throw EOutputError(QStringLiteral("cannot write %1: %2").arg(m_path, why));
    } else {
        // errno is cleared so that a failure which sets none is reported as write failed.
        errno = 0;
        const size_t size = static_cast<size_t>(m_buffer.size());
        if (std::fwrite(m_buffer.constData(), 1, size, stdout) != size ||
            std::fflush(stdout) != 0) {
            const int error = errno;
            // The error flag on stdout is cleared so it does not stay set for later writes.
            std::clearerr(stdout);
            throw EOutputError(
                QStringLiteral("tambrix-stats: cannot write to standard output: %1")
                    .arg(error ? systemReason(error) : QStringLiteral("write failed")));
        }
    }
    m_buffer.resize(0);
}

void OutputStream::finish() {
    flush();
    if (!m_file)
        return;
    // m_fd becomes -1 before the close, so the destructor never closes it again, even when fail()
    // throws.
    const int fd = m_fd;
    m_fd = -1;
    // An fsync error takes precedence over a close error.
    int error = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        fail(error);
    QString why;
    // If the commit fails, m_file's destructor removes the temporary when the stream is destroyed.
    if (!m_file->commit(&why))
        throw EOutputError(QStringLiteral("cannot write %1: %2").arg(m_path, why));
}

void OutputStream::fail(int error) {
    // This always throws, so callers need no return after it.
    throw EOutputError(QStringLiteral("cannot write %1: %2").arg(m_path, systemReason(error)));
}
