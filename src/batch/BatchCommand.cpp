// tambrix-stats batch books|isbn.

#include "app/Cli.h"

int CmdBatch(const QStringList&) {
    CliError(QStringLiteral("batch: not available yet"));
    return kExitFailed;
}
