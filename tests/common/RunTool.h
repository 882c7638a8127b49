/*
 * Starts the built program with the given arguments, environment and standard input, waits for it
 * up to the timeout, and returns its exit code and both outputs decoded as UTF-8.
 */
#pragma once
// Runs the built tambrix-stats binary and collects what it printed.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ToolRun RunTool(const QStringList& args, const QByteArray& input = QByteArray(),
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAMBRIX_BIN), args);
    ToolRun r;
    // A program that never starts gives the default ToolRun: exit code -1 and empty output.
    if (!p.waitForStarted())
        return r;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
