#pragma once
// The command-line framework: options, usage, help and exit codes. The commands themselves live
// beside the code they drive; app/CommandLine.cpp lists them.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum CliExit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Standard output and standard error, UTF-8. Printing returns false when standard output does
// not take the text (a full disk, a closed pipe): the first failure is said on standard error
// with the system's reason, and the command then ends with kExitFailed.
bool CliPrint(const QString& text);
bool CliPrintBytes(const QByteArray& bytes);
void CliError(const QString& text);
// True once a write to standard output has failed.
bool CliOutputFailed();
// Whether standard error is a terminal: progress is shown only there, so that a job run from
// cron or a timer prints nothing unless it fails.
bool CliProgressWanted();

// Options of one command: "--name value", "--name=value" and flags; --help on every level.
class CliCommand {
public:
    CliCommand(const QString& usage, const QString& summary);

    void addOption(const QString& name, const QString& valueName, const QString& help);
    void addFlag(const QString& name, const QString& help);
    // An option whose value is also handed to onSet as soon as the command line has been read.
    void addOption(const QString& name, const QString& valueName, const QString& help,
                   std::function<void(const QString&)> onSet);
    void addNote(const QString& text); // extra lines for --help

    // -1 to go on; otherwise the exit code (0 after --help, 2 after an error, both printed).
    int parse(const QStringList& args);
    bool isSet(const QString& name) const;
    QString value(const QString& name) const;
    const QStringList& positional() const { return m_positional; }

    // Prints the message and the usage on standard error; returns 2.
    int usageError(const QString& message) const;
    QString helpText() const;

private:
    struct Option {
        QString name;
        QString valueName; // empty for a flag
        QString help;
        std::function<void(const QString&)> onSet;
    };
    const Option* find(const QString& name) const;

    QString m_usage;
    QString m_summary;
    QStringList m_notes;
    std::vector<Option> m_options;
    QStringList m_set;
    QStringList m_values;
    QStringList m_positional;
};
