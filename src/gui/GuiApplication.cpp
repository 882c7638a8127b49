#include "gui/GuiApplication.h"

#include "core/Errors.h"
#include "gui/GuiSkin.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QThread>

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
    // A box asked for by work on another thread (the statistics pack) is shown by the GUI
    // thread; the worker waits until it is closed.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [icon, title, text] { showBox(icon, title, text); }, Qt::BlockingQueuedConnection);
        return;
    }
    QMessageBox box(icon, title, boxText(text), QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    // Wide enough for the whole title beside the title bar's buttons ("温馨提示" over a short
    // "保存成功！").
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(title) * 2 + 160;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

} // namespace

TambrixApplication::TambrixApplication(int& argc, char** argv) : QApplication(argc, argv) {
    UseChineseInterface();
}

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
