#pragma once
// The command line: `tambrix-stats COMMAND …` works headless on the same core as the windows.

#include <QStringList>

// Runs a command; args are the words after the program name. Returns the exit code.
int RunCommandLine(const QStringList& args);

// Whether the command sets text on pages (a PDF) and so needs the graphics layer: the program
// then starts a QGuiApplication on the offscreen platform instead of a QCoreApplication.
bool CommandLineNeedsGraphics(const QStringList& args);
