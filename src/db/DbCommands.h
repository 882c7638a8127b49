#pragma once
// The commands that work on the settings and the database alone.

#include <QStringList>

class CliCommand;

// --config FILE: read (and write) another config.ini.
void AddConfigOption(CliCommand& cmd);

int CmdConfig(const QStringList& args); // config show | set
int CmdCheck(const QStringList& args);  // check
int CmdSql(const QStringList& args);    // sql
int CmdDemoDb(const QStringList& args); // demo-db
