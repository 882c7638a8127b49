#pragma once
// `tambrix-stats batch books|isbn --input FILE`: a batch look-up, headless.

#include <QStringList>

int CmdBatch(const QStringList& args);
