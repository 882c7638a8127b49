#include "app/CommandLine.h"
#include "app/GuiMain.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>

namespace {

QtMessageHandler g_qtMessages = nullptr;

// Run from cron or a service, a session has no XDG_RUNTIME_DIR; Qt then says which folder it
// uses instead, on every run. Headless commands have no use for that folder, and a monthly job
// should not mail the line to IT: it is dropped, everything else passes.
void headlessMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    g_qtMessages(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    if (argc <= 1)
        return RunGui(argc, argv);
    // A reader of standard output that goes away (`| head`) makes a write fail with its reason
    // (EPIPE), which ends the command with exit code 1, instead of killing the program unheard.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (CommandLineNeedsGraphics(args)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        g_qtMessages = qInstallMessageHandler(headlessMessages);
        QGuiApplication app(argc, argv);
        return RunCommandLine(QCoreApplication::arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    return RunCommandLine(QCoreApplication::arguments().mid(1));
}
