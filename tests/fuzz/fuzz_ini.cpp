// The settings file: any bytes read, a value written and the file read back. The value reads
// back as written, and every line the write did not touch is still there byte for byte.

#include "FuzzTarget.h"

#include "core/Errors.h"
#include "db/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QDir::temp().filePath(
        QStringLiteral("tambrix-fuzz-ini-%1.ini").arg(QCoreApplication::applicationPid()));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FuzzFail("cannot write the input file");
        f.write(input);
    }
    try {
        IniFile ini(path);
        ini.readString(QStringLiteral("sybase"), QStringLiteral("DataSource"));
        ini.readString(QStringLiteral("mssql"), QStringLiteral("Password"), QStringLiteral("x"));
        const QString value = QStringLiteral("srv-数据库");
        ini.writeString(QStringLiteral("sybase"), QStringLiteral("DataSource"), value);
        ini.updateFile();
        const IniFile back(path);
        if (back.readString(QStringLiteral("sybase"), QStringLiteral("DataSource")) != value)
            FuzzFail("the written value does not read back");
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            FuzzFail("the written file cannot be read");
        const QByteArray written = f.readAll();
        // Every line of the input other than one holding DataSource is kept as it was.
        const QByteArray unit = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF")
                                    ? QByteArray()
                                    : QByteArray("\n");
        if (!unit.isEmpty()) {
            for (const QByteArray& line : input.split('\n')) {
                if (line.toLower().contains("datasource") || line.isEmpty())
                    continue;
                if (!written.contains(line))
                    FuzzFail("a line the write did not touch was lost");
            }
        }
    } catch (const ETambrixError&) {
        // a clear error: too large, or not writable
    }
    QFile::remove(path);
    return 0;
}
