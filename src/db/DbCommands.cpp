// tambrix-stats check | sql | demo-db.

#include "app/Cli.h"

int CmdCheck(const QStringList&) {
    CliError(QStringLiteral("check: not available yet"));
    return kExitFailed;
}

int CmdSql(const QStringList&) {
    CliError(QStringLiteral("sql: not available yet"));
    return kExitFailed;
}

int CmdDemoDb(const QStringList&) {
    CliError(QStringLiteral("demo-db: not available yet"));
    return kExitFailed;
}
