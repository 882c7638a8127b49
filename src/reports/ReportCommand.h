#pragma once
// `tambrix-stats report NAME …`: one report of the catalogue, headless.

#include <QStringList>

int CmdReport(const QStringList& args);
