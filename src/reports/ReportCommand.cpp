// tambrix-stats report NAME.

#include "app/Cli.h"

int CmdReport(const QStringList&) {
    CliError(QStringLiteral("report: not available yet"));
    return kExitFailed;
}
