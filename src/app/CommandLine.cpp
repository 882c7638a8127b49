/*
 * Turns the first word of the command line into a call to one command's handler. It also prints
 * the main help and the version, and tells the start-up code whether the graphics layer is needed
 * before the application object is made. A single table drives both the lookup and the command
 * list in the help, so an entry added there shows up in both. Handlers get the words after the
 * command name. Any ETambrixError or std::exception they throw is printed and becomes kExitFailed.
 */
#include "app/CommandLine.h"

#include "batch/BatchCommand.h"
#include "core/Cli.h"
#include "core/Errors.h"
#include "core/Version.h"
#include "db/DbCommands.h"
#include "reports/PackCommand.h"
#include "reports/ReportCommand.h"

#include <exception>

namespace {

// name is matched against the first word, run gets the remaining words and returns the exit code,
// and summary is shown in the main help.
struct CommandEntry {
    const char* name;
    int (*run)(const QStringList&);
    const char* summary;
};

// The order of the entries is the order of the lookup and of the command list in the help.
const CommandEntry kCommands[] = {
    {"report", CmdReport, "run one report headless (report --help lists them)"},
    {"pack", CmdPack, "write the statistics pack of a period (default last month) as one workbook"},
    {"batch", CmdBatch, "look up accession numbers or ISBNs from a workbook"},
    {"config", CmdConfig, "show or set the database settings in config.ini"},
    {"check", CmdCheck, "connect with config.ini and say what was found"},
    {"sql", CmdSql, "run one statement on the library database (tab-separated output)"},
    {"demo-db", CmdDemoDb, "write a demo library database (SQLite)"},
};

QString mainHelp() {
    QString out =
        QStringLiteral("Usage: tambrix-stats [COMMAND [OPTIONS]]\n\n"
                       "VelkorTambrix Ⅲ 统计助手: statistics on the Tambrix library database.\n"
                       "Without a command the main window opens.\n\nCommands:\n");
    for (const CommandEntry& c : kCommands)
        out += (QStringLiteral("  ") + QLatin1String(c.name)).leftJustified(12) +
               QLatin1String(c.summary) + QLatin1Char('\n');
    // This file list is help text only: nothing in this function reads or checks these paths.
    out += QStringLiteral(
        "\n`tambrix-stats COMMAND --help` tells more; `tambrix-stats --version` prints the "
        "version.\n"
        "Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.\n\n"
        "Files (the settings are read from the first config.ini of this list that applies,\n"
        "by the main window and by every command; a command's --config FILE comes first):\n"
        "  config.ini beside the program\n"
        "      when it exists: a portable copy, the build tree\n"
        "  ~/.config/tambrix-stats/config.ini\n"
        "      the user's own settings ($XDG_CONFIG_HOME); the settings window and\n"
        "      `config set` write it, readable by the user alone\n"
        "  /etc/xdg/tambrix-stats/config.ini\n"
        "      settings that IT provides for every user of a machine ($XDG_CONFIG_DIRS),\n"
        "      read while the user's own file does not exist; a save writes the user's\n"
        "      file, starting from these values\n"
        "  ~/.local/share/tambrix-stats/demo.sqlite\n"
        "      the demo database that `demo-db --use` writes and sets ($XDG_DATA_HOME)\n"
        "`tambrix-stats config show` tells which config.ini it read.\n");
    return out;
}

} // namespace

// Every word is scanned, whatever the command. Only two spellings count: "--format" followed by
// "pdf", and "--format=pdf". So "report x --format pdf" returns true, while "--format PDF" and
// "--format" as the last word return false, and the i + 1 check stops any read past the end.
bool CommandLineNeedsGraphics(const QStringList& args) {
    for (int i = 0; i < args.size(); ++i)
        if ((args[i] == QLatin1String("--format") && i + 1 < args.size() &&
             args[i + 1] == QLatin1String("pdf")) ||
            args[i] == QLatin1String("--format=pdf"))
            return true;
    return false;
}

int RunCommandLine(const QStringList& args) {
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") ||
        args[0] == QLatin1String("help")) {
        CliPrint(mainHelp());
        return kExitOk;
    }
    // "--version" is recognised only as the first word. Anywhere else it reaches the command's own
    // parser.
    if (args[0] == QLatin1String("--version")) {
        CliPrint(QStringLiteral("tambrix-stats %1\n").arg(ProgramVersion()));
        return kExitOk;
    }
    // The first entry whose name equals the first word runs. Its handler's return value is the
    // exit code.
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
    // The error line ends in a newline so that the help starts on a line of its own. Both go to
    // stderr, and the exit code is kExitUsage.
    CliError(QStringLiteral("tambrix-stats: unknown command '%1'\n").arg(args[0]) + mainHelp());
    return kExitUsage;
}
