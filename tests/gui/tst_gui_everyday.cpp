// Everyday use of the windows: child windows that open in view and the "窗口" menu, grid widths
// that fit and stay where the user dragged them, the interface in Chinese (Qt's own dialogs and
// the calendar too), the keyboard, and copying from the grids.

#include "ReportWindowTest.h"

#include "batch/GuiBatchWindow.h"
#include "common/DemoFixture.h"
#include "gui/GuiGridView.h"
#include "report/ResultGrid.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

namespace {

// Whether the text holds a CJK ideograph.
bool hasChinese(const QString& text) {
    // Counts only U+4E00 to U+9FFF, the basic CJK ideographs. So "确定" passes, while "OK" or
    // Chinese punctuation alone does not.
    for (QChar ch : text)
        if (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The leaves that childWindowsOpenInsideTheClientArea opens one after another.
const QStringList kReportLeaves = {"按部门分类",
                                   "按中图法分类",
                                   "按借还日期分类",
                                   "按借还站点分类",
                                   "借阅数量分布",
                                   "全部读者统计",
                                   "当前有借阅的读者",
                                   "从未借阅过的读者",
                                   "读者借阅排行榜",
                                   "热门图书排行榜",
                                   "欠款查询",
                                   "借还历史记录",
                                   "查询Excel中未馆藏图书",
                                   "由登录号查询图书信息"};

} // namespace

class TestGuiEveryday : public ReportWindowTest {
    Q_OBJECT
private slots:
    void initTestCase() { setUpOnce(); }
    void init() { setUpEach(); }
    void cleanup() { closeMainWindow(); }

    void childWindowsOpenInsideTheClientArea_data();
    void childWindowsOpenInsideTheClientArea();
    void windowMenuListsAndArrangesTheWindows();
    void widthsFitAndDraggedWidthsStay_data();
    void widthsFitAndDraggedWidthsStay();
    void holdingsColumnsFitTheImportAndKeepTheDrag();
    void qtTextsAreChinese_data();
    void qtTextsAreChinese();
    void keyboard_data();
    void keyboard();
    void dateFieldsTakeTypedDigits_data();
    void dateFieldsTakeTypedDigits();
    void gridsCopyAndOfferAContextMenu_data();
    void gridsCopyAndOfferAContextMenu();
    void smallThings();

private:
    // The MDI viewport's rectangle, in the same coordinates as the geometry of the subwindows
    // inside it.
    QRect clientArea() const { return mainWindow->mdiArea()->viewport()->rect(); }
    // The MDI subwindow that frames the child, whose position and size the area manages.
    static QWidget* sub(QWidget* w) { return subWindowOf(w); }
};

void TestGuiEveryday::childWindowsOpenInsideTheClientArea_data() {
    QTest::addColumn<QSize>("mainSize");
    QTest::newRow("design size") << QSize(1034, 600);
    QTest::newRow("large screen") << QSize(1900, 1000);
    QTest::newRow("small screen") << QSize(800, 480);
}

void TestGuiEveryday::childWindowsOpenInsideTheClientArea() {
    QFETCH(QSize, mainSize);
    for (const QString& leaf : kReportLeaves) {
        // the window's own size, where there is room for it
        mainWindow->resize(QSize(2400, 1400));
        QCoreApplication::processEvents();
        // Opening the leaf in a very large main window shows the size the window asks for when
        // nothing limits it.
        QVERIFY(clickLeaf(leaf));
        const QSize own = sub(activeMdiChild())->size();
        closeMdiChild(activeMdiChild());
        QCoreApplication::processEvents();

        mainWindow->resize(mainSize);
        QCoreApplication::processEvents();
        QVERIFY(clickLeaf(leaf));
        QWidget* w = activeMdiChild();
        QVERIFY2(w, qPrintable(leaf));
        // Never squeezed below what its inputs need (they would overlap); inside the area
        // when that fits, else from its top left, the area scrolling to the rest.
        const QSize need = sub(w)->minimumSizeHint().boundedTo(own);
        QVERIFY2(sub(w)->width() >= need.width() && sub(w)->height() >= need.height(),
                 qPrintable(leaf + QStringLiteral(" squeezed")));
        const bool fits =
            need.width() <= clientArea().width() && need.height() <= clientArea().height();
        QVERIFY2(fits ? clientArea().contains(sub(w)->geometry()) : sub(w)->pos() == QPoint(0, 0),
                 qPrintable(leaf + QStringLiteral(" outside the client area")));
    }
    // The cascade goes on: no two windows in the same place while there is room.
    if (mainSize.width() >= 1034) {
        // Only the windows opened in the large main window were closed, so all the windows from
        // the second openings are still here.
        const QList<QWidget*> open = mdiChildren();
        QVERIFY(sub(open.at(0))->pos() != sub(open.at(1))->pos());
    }
}

void TestGuiEveryday::windowMenuListsAndArrangesTheWindows() {
    QVERIFY(clickLeaf("欠款查询"));
    QVERIFY(clickLeaf("借还历史记录"));
    QVERIFY(clickLeaf("按借还日期分类"));
    auto* menu = mainWindow->menuBar()->findChild<QMenu*>(QStringLiteral("Window"));
    QVERIFY(menu);
    QCOMPARE(menu->menuAction()->text(), QStringLiteral("窗口(&W)"));
    // Emitted by hand so that the menu rebuilds its window items as it would when it opens.
    emit menu->aboutToShow();
    QStringList items;
    QAction* history = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("WindowItem")) {
            // The items follow the order in which the windows were opened. The checked item is the
            // active window, which is the one opened last, marked "*" here.
            items.append(a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
            if (a->text() == QStringLiteral("借还历史记录"))
                history = a;
        }
    }
    QCOMPARE(items, (QStringList{"欠款查询", "借还历史记录", "按借还日期分类*"}));
    // Triggering an item activates that window.
    history->trigger();
    QCOMPARE(activeMdiChild()->windowTitle(), QStringLiteral("借还历史记录"));

    // 平铺 lays the windows side by side (each keeps the smallest size its controls need);
    // 层叠 puts them one below the other, all inside the area.
    menu->findChild<QAction*>(QStringLiteral("Tile"))->trigger();
    const QList<QWidget*> open = mdiChildren();
    for (int i = 0; i < open.size(); ++i)
        for (int j = i + 1; j < open.size(); ++j)
            QVERIFY(!sub(open[i])->geometry().intersects(sub(open[j])->geometry()));
    menu->findChild<QAction*>(QStringLiteral("Cascade"))->trigger();
    for (QWidget* w : mdiChildren())
        QVERIFY(clientArea().contains(sub(w)->geometry()));
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("Tile"))->text(), QStringLiteral("平铺(&T)"));
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("Cascade"))->text(),
             QStringLiteral("层叠(&C)"));
}

void TestGuiEveryday::widthsFitAndDraggedWidthsStay_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("autoSized"); // the report sizes its columns after a run
    QTest::newRow("loan history keeps the drag") << "借还历史记录"
                                                 << "btnLoan" << 4 << false;
    QTest::newRow("top books keeps the drag") << "热门图书排行榜"
                                              << "btnTop" << 1 << false;
    QTest::newRow("loans by date sizes after a run") << "按借还日期分类"
                                                     << "btnLoan" << 1 << true;
}

void TestGuiEveryday::widthsFitAndDraggedWidthsStay() {
    QFETCH(QString, leaf);
    QFETCH(QString, button);
    QFETCH(int, column);
    QFETCH(bool, autoSized);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QVERIFY(clickLeaf(leaf));
    QWidget* w = activeMdiChild();
    auto* view = control<GridView>(w, "sg");
    QVERIFY(view);
    // Sets the width of the column section the way a drag on the header border would.
    view->horizontalHeader()->resizeSection(column, 333); // the user drags the border
    // Runs twice, so the width must also hold after a run that replaces existing rows.
    for (int run = 0; run < 2; ++run) {
        clickAndWait(w, button);
        QVERIFY(view->grid()->rowCount() > 2);
        if (autoSized) {
            // The report sets this width from the grid's own colWidth after each run, which
            // replaces the dragged 333.
            QCOMPARE(view->columnWidth(column), view->grid()->colWidth(column));
            QVERIFY(view->columnWidth(column) != 333);
        } else {
            QCOMPARE(view->columnWidth(column), 333);
        }
    }
    // Every cell of the first columns shows whole in the loan history ("2026-06-14 …").
    if (leaf == QStringLiteral("借还历史记录")) {
        for (int c : {0, 1, 2}) {
            const int text = view->fontMetrics().horizontalAdvance(view->grid()->cell(c, 1));
            // Row 1 is the first data row. Each cell's text must fit with at least 6 pixels to
            // spare.
            QVERIFY2(view->columnWidth(c) >= text + 6, qPrintable(view->grid()->cell(c, 1)));
        }
    }
}

void TestGuiEveryday::holdingsColumnsFitTheImportAndKeepTheDrag() {
    DemoFixture demo;
    QVERIFY(demo.setUp());
    BatchWindow::SetFileChooser(
        [](QWidget*) { return QStringLiteral(TAMBRIX_TEST_DATA "/isbn_list.xlsx"); });
    QVERIFY(clickLeaf("查询Excel中未馆藏图书"));
    QWidget* w = activeMdiChild();
    auto* view = control<GridView>(w, "sg");
    control<QPushButton>(w, "btnImportToSG")->click();
    BatchWindow::SetFileChooser({});
    const ResultGrid* grid = view->grid();
    QVERIFY(grid->rowCount() > 2 && grid->colCount() > 3);
    // The ISBN and the other columns of the sheet show their cells whole.
    for (int c = 2; c < grid->colCount(); ++c)
        for (int r = 0; r < grid->rowCount(); ++r)
            QVERIFY2(view->columnWidth(c) >=
                         view->fontMetrics().horizontalAdvance(grid->cell(c, r)),
                     qPrintable(grid->cell(c, r)));
    view->horizontalHeader()->resizeSection(2, 333);
    control<QPushButton>(w, "btnCheck")->click();
    // A non-empty 已馆藏 cell in row 1 shows that the run wrote results. Even so, column 2 keeps its
    // dragged width.
    QCOMPARE(grid->cell(1, 1).isEmpty(), false); // the run went through
    QCOMPARE(view->columnWidth(2), 333);
}

void TestGuiEveryday::qtTextsAreChinese_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("message box") << "box";
    QTest::newRow("file dialog") << "file";
    QTest::newRow("calendar") << "calendar";
}

void TestGuiEveryday::qtTextsAreChinese() {
    QFETCH(QString, what);
    if (what == QLatin1String("box")) {
        // The settings window's "保存成功！" box, as the program shows it.
        QStringList buttons;
        int width = 0;
        // The zero timer fires once infoBox's modal loop is running. It reads the box and accepts
        // it, so that infoBox can return.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                buttons.append(b->text());
            width = box->width();
            box->accept();
        });
        GuiReporter().infoBox(QStringLiteral("温馨提示"), QStringLiteral("保存成功！"));
        QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
        // Room for the title beside the title bar's buttons.
        QVERIFY(width >=
                QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("温馨提示")) +
                    120);
    } else if (what == QLatin1String("file")) {
        QFileDialog dialog(nullptr, QStringLiteral("选择Excel"));
        // Non-native, so the labels and buttons are Qt widgets that findChild can reach by object
        // name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QStringList texts;
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            texts.append(dialog.findChild<QLabel*>(QString::fromLatin1(name))->text());
        for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
            texts.append(b->text());
        for (const QString& t : texts)
            QVERIFY2(hasChinese(t), qPrintable(t));
    } else {
        QVERIFY(clickLeaf("借还历史记录"));
        auto* edit = control<QDateEdit>(activeMdiChild(), "deStartDate");
        const QLocale locale = edit->calendarWidget()->locale();
        QCOMPARE(locale.language(), QLocale::Chinese);
        // monthName(11) and the short dayName(1) must both contain ideographs in the calendar's
        // locale.
        QVERIFY(hasChinese(locale.monthName(11)));
        QVERIFY(hasChinese(locale.dayName(1, QLocale::ShortFormat)));
    }
}

void TestGuiEveryday::keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestGuiEveryday::keyboard() {
    QFETCH(int, key);
    // A tree leaf opens its window as a click does; a group opens nothing.
    tree()->setFocus();
    tree()->setCurrentItem(findNode("借还统计"));
    QTest::keyClick(tree(), Qt::Key(key));
    QVERIFY(mdiChildren().isEmpty());
    tree()->setCurrentItem(findNode("欠款查询"));
    QTest::keyClick(tree(), Qt::Key(key));
    QWidget* w = findMdiChild("FrmBalance");
    QVERIFY(w);
    if (key == Qt::Key_Space)
        return;

    // Enter in the card number box runs the exact search.
    DemoFixture demo;
    QVERIFY(demo.setUp());
    // Takes the first card number in the demo data. The query is released before the window runs
    // its own search.
    QueryPtr q = OpenQuery(SybaseKind(), QStringLiteral("select CardNo from C_Patron"));
    const QString card = q->value(0);
    q.reset();
    auto* keyword = control<QLineEdit>(w, "edKeyword");
    keyword->setFocus();
    QTest::keyClicks(keyword, card);
    QTest::keyClick(keyword, Qt::Key(key));
    QVERIFY(waitForRun(w));
    // An exact search on one card finds one row, and that row (grid row 1) holds the card in
    // column 0.
    QCOMPARE(control<QLabel>(w, "lblTotal")->text(), QStringLiteral("1"));
    QCOMPARE(control<GridView>(w, "sg")->grid()->cell(0, 1), card);
}

void TestGuiEveryday::dateFieldsTakeTypedDigits_data() {
    QTest::addColumn<int>("position"); // where the user clicks in "2024/03/31"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected");
    // The end date is today, 2024/03/31.
    QTest::newRow("day") << 9 << "15" << QDate(2024, 3, 15);
    QTest::newRow("month") << 6 << "01" << QDate(2024, 1, 31);
    QTest::newRow("year") << 2 << "2023" << QDate(2023, 3, 31);
}

void TestGuiEveryday::dateFieldsTakeTypedDigits() {
    QFETCH(int, position);
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    QVERIFY(clickLeaf("借还历史记录"));
    auto* edit = control<QDateEdit>(activeMdiChild(), "deEndDate");
    QCOMPARE(edit->date(), QDate(2024, 3, 31));
    edit->setFocus();
    auto* line = edit->findChild<QLineEdit*>();
    line->setCursorPosition(position);
    // Clicking at the cursor's rectangle selects the section under it, the way a user's click
    // would. Tab then commits the typed value.
    const QRect at = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QTest::mouseClick(line, Qt::LeftButton, Qt::KeyboardModifiers(), at.center());
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCOMPARE(edit->date(), expected);
}

void TestGuiEveryday::gridsCopyAndOfferAContextMenu_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("button"); // the run button, or empty for a batch window
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("report window") << "借还历史记录"
                                   << "btnLoan" << QStringList{"复制", "导出Excel", "导出PDF"};
    QTest::newRow("batch window") << "由登录号查询图书信息"
                                  << "" << QStringList{"复制", "导出Excel"};
}

void TestGuiEveryday::gridsCopyAndOfferAContextMenu() {
    QFETCH(QString, leaf);
    QFETCH(QString, button);
    QFETCH(QStringList, menu);
    DemoFixture demo;
    QVERIFY(demo.setUp());
    QVERIFY(clickLeaf(leaf));
    QWidget* w = activeMdiChild();
    auto* view = control<GridView>(w, "sg");
    if (!button.isEmpty())
        clickAndWait(w, button);
    ResultGrid* grid = view->grid();
    if (button.isEmpty()) {
        // The batch grid has no data before an import, so two rows are filled by hand.
        grid->setCell(1, 1, QStringLiteral("A0001"));
        grid->setCell(1, 2, QStringLiteral("A0002"));
    }
    QVERIFY(grid->rowCount() > 2);

    // Ctrl+C: the selected rows, every column, tab-separated, without the headers.
    view->setFocus();
    // View rows 0 and 1 are grid rows 1 and 2, because grid row 0 is shown as the header. That is
    // why the expected text takes grid rows 1 and 2.
    view->selectRow(0);
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QString expected = grid->rowTexts(1).join(QLatin1Char('\t')) + QLatin1Char('\n') +
                             grid->rowTexts(2).join(QLatin1Char('\t'));
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    // The right-click menu: 复制 and 导出Excel, the window's own export, then the window's own
    // actions (a report's 导出PDF).
    QMenu* contextMenu = view->createContextMenu(w);
    QStringList texts;
    for (QAction* a : contextMenu->actions())
        texts.append(a->text());
    QCOMPARE(texts, menu);
    QStringList opened;
    SetWorkbookOpener([&](const QString& path) {
        opened.append(path);
        return true;
    });
    contextMenu->findChild<QAction*>(QStringLiteral("actExport"))->trigger();
    // Replaced by a stub that captures nothing, so the local list is no longer referenced.
    SetWorkbookOpener([](const QString&) { return true; });
    QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(QLatin1Char('\n'))));
    QCOMPARE(opened.size(), 1);
    // The exported file is named after the window's title.
    QVERIFY(QFileInfo(opened[0]).fileName().startsWith(w->windowTitle()));
    QGuiApplication::clipboard()->clear();
    contextMenu->findChild<QAction*>(QStringLiteral("actCopy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    delete contextMenu;
    QVERIFY(reporter.errors.isEmpty());
}

void TestGuiEveryday::smallThings() {
    // The password is shown as "*".
    QVERIFY(triggerMenu("Setting"));
    auto* password = control<QLineEdit>(activeMdiChild(), "edPassword");
    password->setText(QStringLiteral("abc"));
    // The password box echoes each character as "*": three characters give "***".
    QCOMPARE(password->displayText(), QStringLiteral("***"));

    // The station window's header "借书站点|还书站点" shows whole before the first run.
    QVERIFY(clickLeaf("按借还站点分类"));
    auto* view = control<GridView>(activeMdiChild(), "sg");
    // Grid row 0 holds the header text. The column must fit it with 8 pixels to spare in the
    // header's font.
    const QString header = view->grid()->cell(1, 0);
    QCOMPARE(header, QStringLiteral("借书站点|还书站点"));
    QVERIFY(view->columnWidth(1) >=
            view->horizontalHeader()->fontMetrics().horizontalAdvance(header) + 8);
}

TAMBRIX_GUI_TEST_MAIN(TestGuiEveryday)
#include "tst_gui_everyday.moc"
