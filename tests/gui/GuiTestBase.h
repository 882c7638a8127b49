#pragma once
// Shared base of the window tests: the program's application object (so that the top-level
// error report is the real one), a RecordingReporter instead of message boxes, and the real
// main window with helpers to click the report tree and find the MDI children.
//
//   class TestMyWindow : public GuiTestBase {
//       Q_OBJECT
//   private slots:
//       void init() { openMainWindow(); }
//       void cleanup() { closeMainWindow(); }
//       void opens() {
//           QVERIFY(clickLeaf("按借还日期分类"));
//           QWidget* w = findMdiChild("FrmLoanDate");
//           ...
//       }
//   };
//   TAMBRIX_GUI_TEST_MAIN(TestMyWindow)
//   #include "tst_mywindow.moc"

#include "app/MainFrm.h"
#include "app/ReportWindows.h"
#include "common/RecordingReporter.h"
#include "gui/GuiApplication.h"
#include "gui/GuiReportWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <vector>

// main() of a window test: the program's own application object, then the test class.
#define TAMBRIX_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv) {                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        TambrixApplication app(argc, argv);                                                        \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

class GuiTestBase : public QObject {
protected:
    // What the program would have shown in message boxes: plain two-line messages, error boxes
    // (the top-level error report is "<ApplicationTitle()>|<message>") and information boxes.
    // Installed for the whole run; a test must not install a reporter of its own.
    RecordingReporter reporter;
    QPointer<TFrmMain> mainWindow;

    // Opens the real main window, with the program's dispatch table or the one given, and
    // clears what the reporter recorded.
    void openMainWindow(const std::vector<ReportWindowEntry>* table = nullptr) {
        closeMainWindow();
        clearReports();
        mainWindow = new TFrmMain;
        if (table)
            mainWindow->setReportWindowTable(*table);
        // As on a usual screen, where the program starts maximized: the client area holds the
        // child windows at their design sizes (smaller areas shrink them to fit).
        mainWindow->resize(1280, 800);
        mainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow));
    }

    void closeMainWindow() {
        delete mainWindow.data();
        flushDeletes();
    }

    void clearReports() {
        reporter.messages.clear();
        reporter.errors.clear();
        reporter.infos.clear();
    }

    // Destroys what was closed (windows free themselves a moment after closing).
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QTreeWidget* tree() const { return mainWindow->reportTree(); }

    // The tree node with this text (group or leaf), or nullptr.
    QTreeWidgetItem* findNode(const QString& text) const {
        const QList<QTreeWidgetItem*> found =
            tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Clicks a tree node with the mouse, as the user does: it selects it, and the click opens
    // its window. False when there is no such node.
    bool clickLeaf(const QString& text) {
        QTreeWidgetItem* node = findNode(text);
        if (!node)
            return false;
        tree()->scrollToItem(node);
        const QRect rect = tree()->visualItemRect(node);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          rect.center());
        return true;
    }

    // Clicks the tree's blank area below the last node.
    void clickTreeBlank() {
        QWidget* viewport = tree()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::KeyboardModifiers(),
                          QPoint(viewport->width() / 2, viewport->height() - 3));
    }

    // Triggers a menu item of the main window by its objectName ("Setting", "Home", "About").
    bool triggerMenu(const QString& name) {
        QAction* action = mainWindow->findChild<QAction*>(name);
        if (!action)
            return false;
        action->trigger();
        return true;
    }

    // The windows open in the client area (closed ones excluded), front-most last.
    QList<QWidget*> mdiChildren() const {
        QList<QWidget*> out;
        const QList<QMdiSubWindow*> subs =
            mainWindow->mdiArea()->subWindowList(QMdiArea::StackingOrder);
        for (QMdiSubWindow* sub : subs) {
            if (sub->widget() && !sub->isHidden())
                out.append(sub->widget());
        }
        return out;
    }

    // The open MDI child with this objectName, or nullptr.
    QWidget* findMdiChild(const QString& objectName) const {
        for (QWidget* child : mdiChildren()) {
            if (child->objectName() == objectName)
                return child;
        }
        return nullptr;
    }

    // The child window in front (the active one), or nullptr.
    QWidget* activeMdiChild() const {
        QMdiSubWindow* sub = mainWindow->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }

    static QMdiSubWindow* subWindowOf(QWidget* child) {
        return child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
    }

    // Closes a child window with its close button's action and lets it be destroyed.
    static void closeMdiChild(QWidget* child) {
        if (QMdiSubWindow* sub = subWindowOf(child))
            sub->close();
        else if (child)
            child->close();
        flushDeletes();
    }

    // Waits until a report window's statements have ended and what they brought is shown
    // (statements run on a worker). True at once for any other window.
    static bool waitForRun(QWidget* window, int timeoutMs = 60000) {
        QPointer<ReportWindow> report = qobject_cast<ReportWindow*>(window);
        if (!report)
            return true;
        QElapsedTimer clock;
        clock.start();
        while (report && report->isRunning()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    // Clicks a run button of a report window, as the user does, and waits for the run.
    static void clickAndWait(QWidget* window, const QString& button) {
        auto* b = window ? window->findChild<QPushButton*>(button) : nullptr;
        QVERIFY2(b, qPrintable(button));
        b->click();
        QVERIFY2(waitForRun(window), "the run did not end");
    }

    // A named control of a window, e.g. control<QPushButton>(w, "btnLoan").
    template <typename T> static T* control(QWidget* window, const QString& name) {
        return window ? window->findChild<T*>(name) : nullptr;
    }
};
