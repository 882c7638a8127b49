/*
 * Routes user messages to an installed UserReporter, or else to a built-in one that prints each
 * message as a line on standard error and flushes it at once.
 */
#include "core/Reporter.h"

#include "core/Errors.h"

#include <cstdio>

namespace {

class StderrReporter : public UserReporter {
public:
    void plainMessage(const QString& text) override { print(text); }
    void errorBox(const QString& title, const QString& text) override {
        print(title + QStringLiteral(": ") + text);
    }
    void infoBox(const QString&, const QString& text) override { print(text); }

private:
    static void print(QString text) {
        // Carriage returns, which split the two-line message, become newlines on the terminal.
        text.replace(QChar(13), QChar(10));
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
};

StderrReporter g_stderrReporter;
UserReporter* g_reporter = nullptr;

} // namespace

UserReporter& Reporter() {
    // While no reporter is installed, or after nullptr, the standard error reporter answers.
    return g_reporter ? *g_reporter : g_stderrReporter;
}

void SetUserReporter(UserReporter* reporter) {
    g_reporter = reporter;
}

void ReportCaughtError(const ETambrixError& error) {
    Reporter().plainMessage(TwoLineMessage(error));
}

void ReportUnhandledError(const QString& message) {
    Reporter().errorBox(ApplicationTitle(), message);
}

QString ApplicationTitle() {
    return QStringLiteral("VelkorTambrix Ⅲ 统计助手");
}
