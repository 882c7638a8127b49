#include "app/CommandLine.h"
#include "app/GuiMain.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    if (argc <= 1)
        return RunGui(argc, argv);
    QCoreApplication app(argc, argv);
    return RunCommandLine(QCoreApplication::arguments().mid(1));
}
