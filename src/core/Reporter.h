#pragma once
// One hook through which the core tells the user something: message dialogs in the window
// program, standard error on the command line, a recorder in tests.

#include <QString>

class ETambrixError;

class UserReporter {
public:
    virtual ~UserReporter() = default;
    // A plain message box titled with the application's title, one OK button, no icon.
    virtual void plainMessage(const QString& text) = 0;
    // A modal error box (the grid's ShowError titled "错误", the top-level error report).
    virtual void errorBox(const QString& title, const QString& text) = 0;
    // A modal information box without icon ("保存成功！" titled "温馨提示").
    virtual void infoBox(const QString& title, const QString& text) = 0;
};

// The reporter in use; standard error until another is installed.
UserReporter& Reporter();
// Installs a reporter (not owned); nullptr goes back to standard error.
void SetUserReporter(UserReporter* reporter);

// The two-line message ("异常类名：" …) for an error caught where it arose.
void ReportCaughtError(const ETambrixError& error);
// The top-level error report: a box with the error's message text.
void ReportUnhandledError(const QString& message);

// The application's title, used as the caption of plain message boxes.
QString ApplicationTitle();
