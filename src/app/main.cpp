#include "app/CommandLine.h"
#include "app/GuiMain.h"

#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char** argv) {
    if (argc <= 1)
        return RunGui(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLineNeedsGraphics(args)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return RunCommandLine(QCoreApplication::arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    return RunCommandLine(QCoreApplication::arguments().mid(1));
}
