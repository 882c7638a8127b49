#pragma once
// Shared base of the report window tests: the main window without a database (config.ini in
// an empty folder), exports written into a temporary folder without opening anything, "today"
// fixed at 31 March 2024, and the checks every report window's test makes.

#include "GuiTestBase.h"

#include "core/Clock.h"
#include "db/ADOHelper.h"
#include "gui/GuiExport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

class ReportWindowTest : public GuiTestBase {
protected:
    static QDate today() { return QDate(2024, 3, 31); }

    // For initTestCase().
    void setUpOnce() {
        SetConfigFilePath(m_dir.filePath(QStringLiteral("config.ini")));
        SetWorkbookOpener([](const QString&) { return true; });
        SetExportFolder(m_dir.path());
    }
    // For init(): no database, the fixed day, a fresh main window.
    void setUpEach() {
        SetConfigFilePath(m_dir.filePath(QStringLiteral("config.ini")));
        SetCurrentDateTime(QDateTime(today(), QTime(10, 0)));
        openMainWindow();
    }

    // Clicks the leaf and returns the window it opened (nullptr when none).
    QWidget* open(const QString& leaf, const QString& name) {
        if (!clickLeaf(leaf))
            return nullptr;
        QWidget* w = findMdiChild(name);
        if (!waitForRun(w)) // the window's own look-ups (reader types)
            return nullptr;
        return w;
    }

    // The names of the listed controls in the order the Tab key visits them.
    static QStringList tabOrder(QWidget* window, const QStringList& names) {
        QStringList order;
        QWidget* first = window->findChild<QWidget*>(names.first());
        QWidget* w = first;
        do {
            if (names.contains(w->objectName()) && !order.contains(w->objectName()))
                order.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w && w != first && order.size() < names.size());
        return order;
    }

    static QStringList labelTexts(QWidget* window) {
        QStringList texts;
        for (QLabel* l : window->findChildren<QLabel*>())
            texts.append(l->text());
        return texts;
    }

    static QStringList comboItems(QComboBox* combo) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        return items;
    }

    // Each "name=caption": the button exists with that caption.
    static void checkButtons(QWidget* window, const QStringList& buttons) {
        for (const QString& b : buttons) {
            const QStringList parts = b.split(QLatin1Char('='));
            auto* button = control<QAbstractButton>(window, parts[0]);
            QVERIFY2(button, qPrintable(parts[0]));
            QCOMPARE(button->text(), parts[1]);
        }
    }

    // The export button writes the grid as it stands, without an error; closing frees the
    // window, and the next click on its leaf opens a fresh one.
    void checkExportCloseAndReopen(QWidget* window, const QString& leaf, const QString& name) {
        control<QPushButton>(window, QStringLiteral("btnExport"))->click();
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(QLatin1Char('\n'))));
        QPointer<QWidget> old = window;
        closeMdiChild(window);
        QVERIFY(old.isNull());
        QVERIFY(open(leaf, name));
    }

private:
    QTemporaryDir m_dir;
};
