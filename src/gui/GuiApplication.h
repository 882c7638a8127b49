#pragma once
// The window program's application object and its ways of telling the user something.

#include "core/Reporter.h"

#include <QApplication>
#include <exception>
#include <utility>

class QWidget;

// The application object. An error that no event handler catches ends that handler and is
// shown by the top-level error report (a modal error box with the error's message); the
// window stays open and the program goes on.
class TambrixApplication : public QApplication {
    Q_OBJECT
public:
    TambrixApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Message boxes for the core's reports: plain message (the application's title, no icon, one
// OK button), error box (critical), information box (no icon). Each is modal over the active
// window.
class GuiReporter : public UserReporter {
public:
    void plainMessage(const QString& text) override;
    void errorBox(const QString& title, const QString& text) override;
    void infoBox(const QString& title, const QString& text) override;
};

// The top-level error report for an error that escaped its handler.
void ReportEscapedError(const std::exception& error);

// Runs an event handler; an error it does not catch goes to the top-level error report.
// Windows wrap their handlers in it, so that no exception ever unwinds through Qt.
template <typename Handler> void RunGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ReportEscapedError(error);
    }
}
