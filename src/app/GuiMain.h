#pragma once
// Opens the main window and runs the message loop; returns the exit code.
int RunGui(int argc, char** argv);
