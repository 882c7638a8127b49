#pragma once
// The program's version: the project version of the build, the same in --version, the About box,
// the main window's caption and the Debian package.

#include <QString>

// "11.16"
QString ProgramVersion();
