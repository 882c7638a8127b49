// How the windows sit and how the keyboard goes through them: 平铺 fits six windows into the
// client area (their rows of inputs wrap rather than overlap), the 窗口 menu brings a window
// into view, Ctrl+W closes the window in front wherever the focus is and the keyboard stays
// with the next window, the Tab key follows each window's order, a focused button shows it
// plainly, and the main window keeps a usable size.

#include "ReportWindowTest.h"

#include "gui/GuiGridView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <cmath>

namespace {

// The WCAG contrast ratio of two colours.
double contrast(QRgb a, QRgb b) {
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The controls of a window's rows of inputs (not the grid and its tabs).
QList<QWidget*> inputs(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->parentWidget() != window)
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
            qobject_cast<QDateEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QLineEdit*>(w))
            out.append(w);
    }
    return out;
}

} // namespace

class TestGuiWindowArrangement : public ReportWindowTest {
    Q_OBJECT
private slots:
    void initTestCase() { setUpOnce(); }
    void init() {
        setUpEach();
        QApplication::setActiveWindow(mainWindow);
        QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    }
    void cleanup() { closeMainWindow(); }

    void tileFitsSixWindows_data();
    void tileFitsSixWindows();
    void windowMenuBringsAWindowIntoView();
    void ctrlWClosesTheWindowInFront();
    void tabOrder_data();
    void tabOrder();
    void focusedButtonIsPlainToSee();
    void mainWindowKeepsAUsableSize();

private:
    QRect clientArea() const { return mainWindow->mdiArea()->viewport()->rect(); }
    QAction* windowMenuAction(const QString& name) {
        auto* menu = mainWindow->menuBar()->findChild<QMenu*>(QStringLiteral("Window"));
        emit menu->aboutToShow();
        return menu->findChild<QAction*>(name);
    }
};

void TestGuiWindowArrangement::tileFitsSixWindows_data() {
    QTest::addColumn<QStringList>("leaves");
    QTest::newRow("reports") << QStringList{"按借还日期分类", "全部读者统计", "借还历史记录",
                                            "欠款查询",       "按部门分类",   "借阅数量分布"};
    QTest::newRow("with the batch windows")
        << QStringList{"按借还日期分类", "由登录号查询图书信息",  "借还历史记录",
                       "欠款查询",       "查询Excel中未馆藏图书", "借阅数量分布"};
}

void TestGuiWindowArrangement::tileFitsSixWindows() {
    QFETCH(QStringList, leaves);
    // A 1600 x 900 screen, the main window maximised under a window manager.
    mainWindow->resize(1600, 860);
    QCoreApplication::processEvents();
    for (const QString& leaf : leaves)
        QVERIFY(clickLeaf(leaf));
    windowMenuAction(QStringLiteral("Tile"))->trigger();
    QCoreApplication::processEvents();
    const QList<QWidget*> open = mdiChildren();
    QCOMPARE(open.size(), 6);
    for (int i = 0; i < open.size(); ++i) {
        QMdiSubWindow* sub = subWindowOf(open[i]);
        QVERIFY2(clientArea().contains(sub->geometry()), qPrintable(open[i]->windowTitle()));
        for (int j = i + 1; j < open.size(); ++j)
            QVERIFY(!sub->geometry().intersects(subWindowOf(open[j])->geometry()));
        // In its tile the window's inputs wrap onto more lines: none overlaps another, all
        // stay inside the window, and the grid keeps room.
        const QList<QWidget*> controls = inputs(open[i]);
        for (int a = 0; a < controls.size(); ++a) {
            QVERIFY2(open[i]->rect().contains(controls[a]->geometry()),
                     qPrintable(open[i]->windowTitle() + " " + controls[a]->objectName()));
            for (int b = a + 1; b < controls.size(); ++b)
                QVERIFY2(!controls[a]->geometry().intersects(controls[b]->geometry()),
                         qPrintable(open[i]->windowTitle() + ": " + controls[a]->objectName() +
                                    " / " + controls[b]->objectName()));
        }
        QVERIFY(control<QWidget>(open[i], "sg")->height() >= 60);
    }
    QVERIFY(!mainWindow->mdiArea()->horizontalScrollBar()->isVisible());
    QVERIFY(!mainWindow->mdiArea()->verticalScrollBar()->isVisible());
}

void TestGuiWindowArrangement::windowMenuBringsAWindowIntoView() {
    mainWindow->resize(900, 600);
    QCoreApplication::processEvents();
    QVERIFY(clickLeaf("欠款查询"));
    QWidget* far = activeMdiChild();
    QVERIFY(clickLeaf("借还历史记录"));
    // The user dragged the arrears window off to the right; the area scrolls to it.
    subWindowOf(far)->move(clientArea().width() + 300, 40);
    QCoreApplication::processEvents();
    QVERIFY(!clientArea().intersects(subWindowOf(far)->geometry()));
    auto* menu = mainWindow->menuBar()->findChild<QMenu*>(QStringLiteral("Window"));
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("WindowItem") && a->text() == far->windowTitle())
            a->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(activeMdiChild(), far);
    const QRect shown = subWindowOf(far)->geometry();
    QVERIFY2(clientArea().contains(shown.topLeft()), "its top left in view");
    QVERIFY(clientArea().contains(shown) || shown.width() > clientArea().width());
}

void TestGuiWindowArrangement::ctrlWClosesTheWindowInFront() {
    windowMenuAction(QStringLiteral("CloseWindow")); // the menu looked at while nothing is open
    QVERIFY(clickLeaf("欠款查询"));
    QPointer<QWidget> first = activeMdiChild();
    QVERIFY(clickLeaf("借还历史记录"));
    QPointer<QWidget> second = activeMdiChild();
    auto ctrlW = [] {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
        flushDeletes();
    };
    // With the keyboard in the window: it closes, and the keyboard goes to the next one.
    control<QDateEdit>(second, "deStartDate")->setFocus();
    ctrlW();
    QVERIFY(second.isNull());
    QCOMPARE(activeMdiChild(), first.data());
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    // With the keyboard in the tree: the window in front closes all the same.
    QVERIFY(clickLeaf("按借还站点分类"));
    QPointer<QWidget> third = activeMdiChild();
    tree()->setFocus();
    ctrlW();
    QVERIFY(third.isNull());
    ctrlW();
    QVERIFY(first.isNull());
    QVERIFY(mdiChildren().isEmpty());
}

void TestGuiWindowArrangement::tabOrder_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QStringList>("order"); // from the first control, once round
    const QString tabs = QStringLiteral("qt_tabwidget_tabbar"); // the grid's tabs 表格 / 图表
    // The four groupings are one stop, at the one chosen (the arrow keys choose another); the
    // choice of an earlier period to compare with comes after the window's own inputs.
    QTest::newRow("按借还日期分类")
        << "按借还日期分类"
        << QStringList{"btnLoan",     "btnRetu",   "btnExport", "sg",       tabs,
                       "deStartDate", "deEndDate", "rbMonth",   "cbCompare"};
    QTest::newRow("按借还站点分类")
        << "按借还站点分类" << QStringList{"btnLoan", "btnRetu",     "btnExport", "sg",
                                           tabs,      "deStartDate", "deEndDate", "cbCompare"};
    QTest::newRow("按部门分类") << "按部门分类"
                                << QStringList{"sg",        tabs,        "btnLoan", "btnNotReturn",
                                               "btnRetu",   "btnExport", "cbRank",  "deStartDate",
                                               "deEndDate", "cbCompare"};
    QTest::newRow("按中图法分类") << "按中图法分类"
                                  << QStringList{"btnLoan",   "sg",          tabs,
                                                 "btnExport", "deStartDate", "deEndDate",
                                                 "cbPerCopy", "cbCompare"};
    // The library is a choice only where the database holds more than one (here there is
    // none to ask).
    QTest::newRow("馆藏图书统计") << "馆藏图书统计"
                                  << QStringList{"btnStat", "sg", tabs, "btnExport"};
    QTest::newRow("借还历史记录") << "借还历史记录"
                                  << QStringList{"btnLoan", "btnExport",   "btnRetu",  "sg",
                                                 tabs,      "deStartDate", "deEndDate"};
    QTest::newRow("借阅数量分布") << "借阅数量分布"
                                  << QStringList{"sg",      tabs,        "btnStat",
                                                 "memList", "btnExport", "cbRank"};
    QTest::newRow("全部读者统计") << "全部读者统计"
                                  << QStringList{"btnStat", "sg",       tabs,      "btnExport",
                                                 "cbRank",  "cbPrefix", "cbStatus"};
    QTest::newRow("当前有借阅的读者")
        << "当前有借阅的读者" << QStringList{"sg", tabs, "btnLoan", "btnExport"};
    QTest::newRow("读者借阅排行榜")
        << "读者借阅排行榜"
        << QStringList{"btnTop", "btnExport", "sg", tabs, "deStartDate", "deEndDate", "cbCompare"};
    QTest::newRow("欠款查询") << "欠款查询" << QStringList{"btnSearch", "sg",     tabs,
                                                           "btnExport", "btnAll", "edKeyword"};
    // No order given: top left to bottom right, the inputs before the grid.
    QTest::newRow("由登录号查询图书信息")
        << "由登录号查询图书信息" << QStringList{"rbtnCallNo", "cbF200",           "btnImportToSG",
                                                 "btnCheck",   "btnExportToExcel", "sg"};
    QTest::newRow("查询Excel中未馆藏图书")
        << "查询Excel中未馆藏图书"
        << QStringList{"btnImportToSG", "btnCheck", "btnExportToExcel", "sg"};
}

void TestGuiWindowArrangement::tabOrder() {
    QFETCH(QString, leaf);
    QFETCH(QStringList, order);
    QVERIFY(clickLeaf(leaf));
    QWidget* w = activeMdiChild();
    QVERIFY(waitForRun(w));
    QWidget* first = w->findChild<QWidget*>(order.first());
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    // Each control once (Tab first walks a date's year, month and day, then leaves it).
    QStringList seen;
    for (int presses = 0; presses < 4 * order.size() && seen.size() <= order.size(); ++presses) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (seen.isEmpty() || seen.last() != focus->objectName())
            seen.append(focus->objectName());
        if (seen.size() > order.size())
            break;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(seen.mid(0, order.size()), order);
    // Once round, Tab comes back to the first control of the window.
    QCOMPARE(seen.value(order.size()), order.first());
}

void TestGuiWindowArrangement::focusedButtonIsPlainToSee() {
    QVERIFY(clickLeaf("借还历史记录"));
    auto* button = control<QPushButton>(activeMdiChild(), "btnLoan");
    control<QDateEdit>(activeMdiChild(), "deStartDate")->setFocus();
    QCoreApplication::processEvents();
    const QImage plain = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage focused = button->grab().toImage();
    QCOMPARE(focused.size(), plain.size());
    // The ring: a line round the button, one and a half pixels wide at least, whose colour
    // stands out from what was there by 3 : 1 at least.
    int ring = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (contrast(plain.pixel(x, y), focused.pixel(x, y)) >= 3.0)
                ++ring;
    QVERIFY2(ring >= 3 * (plain.width() + plain.height()), qPrintable(QString::number(ring)));
}

void TestGuiWindowArrangement::mainWindowKeepsAUsableSize() {
    mainWindow->resize(300, 200);
    QCoreApplication::processEvents();
    QVERIFY(mainWindow->width() >= 640 && mainWindow->height() >= 400);
    // The menu stays whole on one line.
    QMenuBar* bar = mainWindow->menuBar();
    for (QAction* a : bar->actions())
        QVERIFY2(bar->rect().contains(bar->actionGeometry(a)), qPrintable(a->text()));
}

TAMBRIX_GUI_TEST_MAIN(TestGuiWindowArrangement)
#include "tst_gui_window_arrangement.moc"
