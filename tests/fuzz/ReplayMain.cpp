// Replays inputs through a fuzz target: each argument is a file or a folder of files.

#include "FuzzTarget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            // Hidden files are included and subfolders are searched; folder entries themselves are
            // not listed.
            QDirIterator it(arg, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(it.next());
        } else {
            files.append(arg);
        }
    }
    // Sorting keeps the replay order the same whatever order the arguments or directory listings
    // give.
    files.sort();
    int count = 0;
    for (const QString& path : std::as_const(files)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            // An unreadable file ends the whole replay with exit code 2.
            return 2;
        }
        const QByteArray data = f.readAll();
        // Printed before the call, so an abort inside the target shows which file caused it.
        std::fprintf(stderr, "%s\n", qPrintable(path));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                               static_cast<size_t>(data.size()));
        ++count;
    }
    std::printf("%d inputs replayed\n", count);
    // Exit code 1 when nothing was replayed, so an empty corpus does not pass.
    return count > 0 ? 0 : 1;
}
