#pragma once
// Records what the core would show the user, instead of showing it; installed while alive.

#include "core/Reporter.h"

#include <QStringList>

class RecordingReporter : public UserReporter {
public:
    RecordingReporter() { SetUserReporter(this); }
    ~RecordingReporter() override { SetUserReporter(nullptr); }

    void plainMessage(const QString& text) override { messages.append(text); }
    void errorBox(const QString& title, const QString& text) override {
        errors.append(title + QLatin1Char('|') + text);
    }
    void infoBox(const QString& title, const QString& text) override {
        infos.append(title + QLatin1Char('|') + text);
    }

    QStringList messages; // plain two-line messages
    QStringList errors;   // "title|text"
    QStringList infos;    // "title|text"
};
