#include "app/CommandLine.h"

#include "batch/BatchCommand.h"
#include "core/Cli.h"
#include "core/Errors.h"
#include "db/DbCommands.h"
#include "reports/PackCommand.h"
#include "reports/ReportCommand.h"

#include <exception>

namespace {

struct CommandEntry {
    const char* name;
    int (*run)(const QStringList&);
    const char* summary;
};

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
    out += QStringLiteral("\n`tambrix-stats COMMAND --help` tells more.\n"
                          "Exit codes: 0 done, 1 the work failed, 2 the command line was wrong.\n");
    return out;
}

} // namespace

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
