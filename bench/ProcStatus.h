#pragma once
// What /proc tells the benchmarks about a process's memory.

#include <QByteArray>
#include <QFile>
#include <QString>

// Peak resident memory (VmHWM) of a process, in KB: "self" or a process id; -1 when unknown.
inline long vmHwmKb(const QString& process = QStringLiteral("self")) {
    QFile f(QStringLiteral("/proc/%1/status").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
