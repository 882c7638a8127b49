/*
 * Holds the output helpers and option parser that every command shares, and a dispatcher that
 * picks a command by its first word. A command builds a CliCommand with addOption, addFlag and
 * addNote, then calls parse. parse returns -1 when the command should go on; otherwise it returns
 * an exit code that the command passes straight back, after help has been printed or after a usage
 * error. Parsed values sit in two index-aligned lists, one of names and one of values, which isSet
 * and value read. RunCommandLine finds the handler in kCommands and turns a thrown error into
 * kExitFailed.
 */
#include "app/Cli.h"

#include "db/ADOHelper.h"
#include "db/Errors.h"

#include <cstdio>

// Writes the bytes exactly as given, with no newline added. It flushes at once, so output printed
// before a later message on stderr also appears before it.
void CliPrintBytes(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// No newline is added, so callers put in their own; the text goes out as UTF-8.
void CliPrint(const QString& text) {
    CliPrintBytes(text.toUtf8());
}

// A newline is added only when the text lacks one, so "x" and "x\n" both end up as one line, and
// stderr is flushed at once.
void CliError(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), stderr);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

CliCommand::CliCommand(const QString& usage, const QString& summary)
    : m_usage(usage), m_summary(summary) {}

// Options keep the order in which they were added, and helpText lists them in that order. If a
// name is added twice, find returns the first entry.
void CliCommand::addOption(const QString& name, const QString& valueName, const QString& help) {
    m_options.push_back({name, valueName, help});
}

// A flag is an option whose value name is empty. parse relies on that empty name to refuse
// "--name=value" and to store "1" as the flag's value.
void CliCommand::addFlag(const QString& name, const QString& help) {
    m_options.push_back({name, QString(), help});
}

void CliCommand::addConfigOption() {
    addOption(QStringLiteral("config"), QStringLiteral("FILE"),
              QStringLiteral("read this config.ini instead of the one beside the program"));
}

void CliCommand::addNote(const QString& text) {
    m_notes.append(text);
}

// Exact match on the name without its leading dashes. It returns null when nothing matches, and
// parse reports that as an unknown option.
const CliCommand::Option* CliCommand::find(const QString& name) const {
    for (const Option& o : m_options)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Reads the words once, left to right, and stops at the first help word or the first error. So
// "--bogus --help" gives a usage error, while "--help --bogus" prints help and returns kExitOk.
int CliCommand::parse(const QStringList& args) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            CliPrint(helpText());
            return kExitOk;
        }
        // A word kept as a positional keeps its place among the positionals. This covers a
        // single-dash word other than -h, and also a lone "--". A lone "--" does not end option
        // parsing: later "--x" words are still read as options.
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            m_positional.append(a);
            continue;
        }
        QString name = a.mid(2);
        QString value;
        bool inlineValue = false;
        // The word is split at the first '=' only, so "--format=a=b" gives the name "format" and
        // the value "a=b".
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        const Option* o = find(name);
        if (!o)
            return usageError(QStringLiteral("unknown option --%1").arg(name));
        if (o->valueName.isEmpty()) {
            if (inlineValue)
                return usageError(QStringLiteral("--%1 takes no value").arg(name));
            value = QStringLiteral("1");
        } else if (!inlineValue) {
            if (i + 1 >= args.size())
                return usageError(
                    QStringLiteral("--%1 needs a value (%2)").arg(name, o->valueName));
            value = args[++i];
        }
        // When an option is repeated, the last value wins. m_set and m_values stay the same
        // length, with each value at its name's index.
        const int at = m_set.indexOf(name);
        if (at >= 0) {
            m_values[at] = value;
        } else {
            m_set.append(name);
            m_values.append(value);
        }
    }
    // The config path is set only after every word has been read without error. So "--config FILE"
    // takes effect wherever it stands on the line, and never when parse returned a usage error.
    if (isSet(QStringLiteral("config")))
        SetConfigFilePath(value(QStringLiteral("config")));
    return -1;
}

bool CliCommand::isSet(const QString& name) const {
    return m_set.contains(name);
}

// For an absent option this returns a null string. "--name=" gives an empty but set value, so only
// isSet tells the two apart.
QString CliCommand::value(const QString& name) const {
    const int at = m_set.indexOf(name);
    return at < 0 ? QString() : m_values[at];
}

// Returns kExitUsage so that parse can hand it back directly as the exit code.
int CliCommand::usageError(const QString& message) const {
    CliError(QStringLiteral("tambrix-stats: ") + message + QStringLiteral("\nUsage: ") + m_usage +
             QStringLiteral("\n(--help for more)"));
    return kExitUsage;
}

// Each option's left part is padded to 26 columns so that the help texts line up. "--help" is
// listed last, and only when the command has options. Each note follows after a blank line.
QString CliCommand::helpText() const {
    QString out = QStringLiteral("Usage: ") + m_usage + QStringLiteral("\n\n") + m_summary +
                  QLatin1Char('\n');
    if (!m_options.empty()) {
        out += QStringLiteral("\nOptions:\n");
        for (const Option& o : m_options) {
            QString left = QStringLiteral("  --") + o.name;
            if (!o.valueName.isEmpty())
                left += QLatin1Char(' ') + o.valueName;
            out += left.leftJustified(26) + QLatin1Char(' ') + o.help + QLatin1Char('\n');
        }
        out += QStringLiteral("  --help").leftJustified(26) + QStringLiteral(" show this help\n");
    }
    for (const QString& n : m_notes)
        out += QLatin1Char('\n') + n + QLatin1Char('\n');
    return out;
}

namespace {

// name is compared with the first word of the command line. run receives the words after it and
// returns the exit code. summary is the line shown in the main help.
struct CommandEntry {
    const char* name;
    int (*run)(const QStringList&);
    const char* summary;
};

// The order here is both the lookup order and the order of the command list in the main help.
const CommandEntry kCommands[] = {
    {"report", CmdReport, "run one report headless (report --help lists them)"},
    {"batch", CmdBatch, "look up accession numbers or ISBNs from a workbook"},
    {"config", CmdConfig, "show or set the database settings in config.ini"},
    {"check", CmdCheck, "connect with config.ini and say what was found"},
    {"sql", CmdSql, "run one statement on the library database (tab-separated output)"},
    {"demo-db", CmdDemoDb, "write a demo library database (SQLite)"},
};

// The two-space indent and the name together are padded to 12 columns, so every summary starts in
// the same column.
QString mainHelp() {
    QString out =
        QStringLiteral("Usage: tambrix-stats [COMMAND [OPTIONS]]\n\n"
                       "VelkorTambrix Ⅲ 统计助手: statistics on the Tambrix library database.\n"
                       "Without a command the main window opens.\n\nCommands:\n");
    for (const CommandEntry& c : kCommands)
        out += (QStringLiteral("  ") + QLatin1String(c.name)).leftJustified(12) +
               QLatin1String(c.summary) + QLatin1Char('\n');
    out += QStringLiteral("\n`tambrix-stats COMMAND --help` tells more.\n"
                          "Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.\n");
    return out;
}

} // namespace

// No words at all, or "help", "--help" or "-h" as the first word, prints the main help and exits
// with 0. An ETambrixError or std::exception thrown by a handler is printed to stderr and gives
// kExitFailed. An unknown first word prints the error and the whole help to stderr, and gives
// kExitUsage.
int RunCommandLine(const QStringList& args) {
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        CliPrint(mainHelp());
        return kExitOk;
    }
    for (const CommandEntry& c : kCommands) {
        if (args[0] == QLatin1String(c.name)) {
            try {
                return c.run(args.mid(1));
            } catch (const ETambrixError& e) {
                CliError(e.message());
                return kExitFailed;
            } catch (const std::exception& e) {
                CliError(QString::fromLocal8Bit(e.what()));
                return kExitFailed;
            }
        }
    }
    CliError(QStringLiteral("tambrix-stats: unknown command '%1'\n").arg(args[0]) + mainHelp());
    return kExitUsage;
}
