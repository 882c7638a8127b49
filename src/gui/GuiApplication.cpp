#include "gui/GuiApplication.h"

#include "core/Errors.h"

#include <QMessageBox>

namespace {

QWidget* dialogParent() {
    return QApplication::activeWindow();
}

// Message box text: the core separates lines with a carriage return alone.
QString boxText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(13), QChar(10));
    return text;
}

void showBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, boxText(text), QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

TambrixApplication::TambrixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Every window runs its handlers through RunGuarded, so no error is meant to leave a handler.
// This catch is only the last resort for code that was not guarded: an exception that reached
// it has already unwound through Qt's event delivery, which Qt does not promise to survive.
bool TambrixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ReportEscapedError(error);
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    return false;
}

void ReportEscapedError(const std::exception& error) {
    if (const auto* own = dynamic_cast<const ETambrixError*>(&error))
        ReportUnhandledError(own->message());
    else
        ReportUnhandledError(QString::fromUtf8(error.what()));
}

void GuiReporter::plainMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, ApplicationTitle(), text);
}

void GuiReporter::errorBox(const QString& title, const QString& text) {
    showBox(QMessageBox::Critical, title, text);
}

void GuiReporter::infoBox(const QString& title, const QString& text) {
    showBox(QMessageBox::NoIcon, title, text);
}
