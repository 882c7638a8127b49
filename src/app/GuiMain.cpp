#include "app/GuiMain.h"

#include "app/MainFrm.h"
#include "core/Reporter.h"
#include "core/Version.h"
#include "gui/GuiApplication.h"
#include "gui/GuiSkin.h"
#include "report/StatementTask.h"

int RunGui(int argc, char** argv) {
    TambrixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tambrix-stats"));
    QApplication::setApplicationVersion(ProgramVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("tambrix-stats"));
    QApplication::setWindowIcon(ProgramIcon());

    GuiReporter reporter;
    SetUserReporter(&reporter);
    int exitCode = 0;
    {
        // The main window is the program's taskbar entry; closing it ends the program with its
        // child windows. Nothing is saved at exit.
        TFrmMain mainWindow;
        mainWindow.showMaximized();
        exitCode = QApplication::exec();
    }
    // The windows have cancelled their statements; none is left inside the driver at exit.
    StatementTask::waitForWorkers(3000);
    SetUserReporter(nullptr);
    return exitCode;
}
