// The main window: report tree, opening each window once, menu, About box, top-level error
// report, the message boxes of the window program and the working-set trim.

#include "GuiTestBase.h"

#include "core/ClearMemoryHelper.h"
#include "core/Errors.h"
#include "gui/AboutFrm.h"
#include "gui/GuiApplication.h"
#include "gui/GuiDesktopOpen.h"
#include "gui/HomePage.h"
#include "gui/TambrixSrvFrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QUrl>

namespace {

// A stand-in report window: its own name, caption and size, one input with a default, and a
// button whose handler fails without catching its error; like every window's handler it runs
// guarded, so that the error reaches the top-level report without unwinding through Qt.
class DummyReport : public QWidget {
public:
    // Each window gets its object name from Latin-1 and its caption from UTF-8, because the
    // captions are Chinese leaf texts. The object name is the key that findMdiChild looks up. The
    // fixed 500 x 300 size is what windowKeepsItsOwnSize expects the MDI frame to leave untouched.
    DummyReport(QWidget* owner, const char* name, const char* caption) : QWidget(owner) {
        setObjectName(QString::fromLatin1(name));
        setWindowTitle(QString::fromUtf8(caption));
        resize(500, 300);
        // The "default" text is what closedWindowReopensWithDefaults reads after reopening. If it
        // read "changed", the destroyed window's state would have been reused instead of a new
        // window being built.
        auto* edit = new QLineEdit(QStringLiteral("default"), this);
        edit->setObjectName(QStringLiteral("edValue"));
        edit->setGeometry(10, 10, 200, 24);
        auto* button = new QPushButton(QStringLiteral("run"), this);
        button->setObjectName(QStringLiteral("btnFail"));
        button->setGeometry(10, 50, 80, 24);
        // The handler throws inside RunGuarded. uncaughtErrorReachesTopLevelReport then expects
        // one reporter error, formed from the application title, a '|' and the exception message,
        // and a second error on a second click. Passing this as context ties the connection to the
        // window's lifetime.
        connect(button, &QPushButton::clicked, this, [] {
            RunGuarded(
                [] { throw EDatabaseError(QStringLiteral("Login failed for user 'demo'")); });
        });
    }
};

// Each factory has the signature of ReportWindowEntry::create: it takes the owner and returns a
// new DummyReport parented to it. The object name differs per factory so that tests can tell the
// windows apart.
QWidget* makeDepartment(QWidget* owner) {
    return new DummyReport(owner, "FrmLoanDepartment", "按部门分类");
}
QWidget* makeNowLoan(QWidget* owner) {
    return new DummyReport(owner, "FrmNowLoan", "当前有借阅的读者");
}
QWidget* makeNeverLoan(QWidget* owner) {
    return new DummyReport(owner, "FrmNeverLoan", "从未借阅过的读者");
}
QWidget* makeBalance(QWidget* owner) {
    return new DummyReport(owner, "FrmBalance", "欠款查询");
}

// The program's table with stand-ins for four windows; "按中图法分类" keeps no window.
std::vector<ReportWindowEntry> testTable() {
    // Starting from the program's own table keeps its leaf texts and their order. Only the create
    // pointers are replaced, so tree clicks reach DummyReport windows instead of the program's
    // report windows.
    std::vector<ReportWindowEntry> table = ReportWindowTable();
    for (ReportWindowEntry& entry : table) {
        const QString text = QString::fromUtf8(entry.leafText);
        // Entries are matched by their leaf text decoded from UTF-8. Every other entry gets a null
        // create, which is why clicking 按中图法分类 must open nothing and report no error in
        // clickOpensNothing.
        if (text == QStringLiteral("按部门分类"))
            entry.create = &makeDepartment;
        else if (text == QStringLiteral("当前有借阅的读者"))
            entry.create = &makeNowLoan;
        else if (text == QStringLiteral("从未借阅过的读者"))
            entry.create = &makeNeverLoan;
        else if (text == QStringLiteral("欠款查询"))
            entry.create = &makeBalance;
        else
            entry.create = nullptr;
    }
    // The table is returned by value, and init builds a fresh one for every test.
    return table;
}

} // namespace

// Test functions share the GuiTestBase helpers (clickLeaf, findMdiChild, reporter and the rest).
// init and cleanup give every test its own main window, so windows opened in one test cannot leak
// into the next.
class TestMainWindow : public GuiTestBase {
    Q_OBJECT
private slots:
    void init() {
        // The main window is opened from the table of DummyReport factories before each test, so
        // each test begins with no MDI children and an empty selection.
        const std::vector<ReportWindowEntry> table = testTable();
        openMainWindow(&table);
    }
    // Closing here is what lets blankAreaActsOnSelectedLeaf assume that nothing is selected at its
    // start.
    void cleanup() { closeMainWindow(); }

    void windowAndMenu();
    void treeContent();
    void treeImages();
    void leafOpensOneWindow_data();
    void leafOpensOneWindow();
    void windowKeepsItsOwnSize();
    void closedWindowReopensWithDefaults();
    void closingWindowIsNeverBroughtBack();
    void twoReportsSideBySide();
    void clickOpensNothing_data();
    void clickOpensNothing();
    void blankAreaActsOnSelectedLeaf();
    void collectionLeafHasItsReport();
    void programTableMatchesTree();
    void settingsWindowSingleInstance();
    void aboutBoxSingleInstance();
    void homePageFromMenuAndLogo_data();
    void homePageFromMenuAndLogo();
    void uncaughtErrorReachesTopLevelReport();
    void messageBoxes_data();
    void messageBoxes();
    void trimWorkingSetRunsPendingEvents();
};

// Checks the caption with its version, the order and labels of the menu bar, the memory-trim timer
// and the splitter that holds the tree.
void TestMainWindow::windowAndMenu() {
    QCOMPARE(mainWindow->windowTitle(), QStringLiteral("VelkorTambrix Ⅲ 统计助手 V11.16"));
    const QList<QAction*> items = mainWindow->menuBar()->actions();
    // The count is exact: the three plain actions come first, at indexes 0 to 2, followed by the
    // two menus at indexes 3 and 4.
    QCOMPARE(items.size(), 5); // the three items, then the menus 报表 and 窗口
    QCOMPARE(items[3]->text(), QStringLiteral("报表(&R)"));
    QCOMPARE(items[4]->text(), QStringLiteral("窗口(&W)"));
    const QStringList names = {QStringLiteral("Setting"), QStringLiteral("Home"),
                               QStringLiteral("About")};
    const QStringList texts = {QStringLiteral("数据库设置(&S)"), QStringLiteral("官方网站(&H)"),
                               QStringLiteral("软件信息(&A)")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(items[i]->objectName(), names[i]);
        QCOMPARE(items[i]->text(), texts[i]);
    }
    // "报表": the statistics pack.
    QCOMPARE(items[3]->text(), QStringLiteral("报表(&R)"));
    QVERIFY(items[3]->menu());
    QCOMPARE(items[3]->menu()->actions().value(0)->text(), QStringLiteral("统计报表包…"));
    // The timer is looked up by object name and must already be running with a 5000 ms interval
    // once the window is shown; no test code starts it.
    auto* timer = mainWindow->findChild<QTimer*>(QStringLiteral("tmClearMemory"));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(timer->isActive());
    auto* splitter = mainWindow->findChild<QSplitter*>(QStringLiteral("sSplitter1"));
    QVERIFY(splitter);
    // The tree must be the splitter's first pane, and its width of 230 is checked after the window
    // has been laid out.
    QCOMPARE(splitter->widget(0), static_cast<QWidget*>(tree()));
    QCOMPARE(tree()->width(), 230);
    QCOMPARE(tree()->indentation(), 20);
    QCOMPARE(tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The expected list fixes both the group order and the leaf order within each group, so moving a
// leaf to another group or reordering leaves fails here.
void TestMainWindow::treeContent() {
    const QList<QPair<QString, QStringList>> expected = {
        {QStringLiteral("借还统计"),
         {QStringLiteral("按部门分类"), QStringLiteral("按中图法分类"),
          QStringLiteral("按借还日期分类"), QStringLiteral("按借还站点分类"),
          QStringLiteral("借阅数量分布")}},
        {QStringLiteral("读者统计"),
         {QStringLiteral("全部读者统计"), QStringLiteral("当前有借阅的读者"),
          QStringLiteral("从未借阅过的读者")}},
        {QStringLiteral("排行榜Top"),
         {QStringLiteral("读者借阅排行榜"), QStringLiteral("热门图书排行榜")}},
        {QStringLiteral("其它查询"),
         {QStringLiteral("欠款查询"), QStringLiteral("借还历史记录"),
          QStringLiteral("查询Excel中未馆藏图书"), QStringLiteral("由登录号查询图书信息"),
          QStringLiteral("馆藏图书统计")}},
    };
    QCOMPARE(tree()->topLevelItemCount(), expected.size());
    for (int g = 0; g < expected.size(); ++g) {
        QTreeWidgetItem* group = tree()->topLevelItem(g);
        QCOMPARE(group->text(0), expected[g].first);
        // A group that starts collapsed fails here, even if its children are correct.
        QVERIFY2(group->isExpanded(), "the first show expands the groups");
        QStringList leaves;
        for (int i = 0; i < group->childCount(); ++i)
            leaves << group->child(i)->text(0);
        QCOMPARE(leaves, expected[g].second);
    }
    // Every leaf opens a report: the collection statistics are one now.
    QVERIFY(findNode(QStringLiteral("馆藏图书统计"))->flags() & Qt::ItemIsEnabled);
    QVERIFY(findNode(QStringLiteral("欠款查询"))->flags() & Qt::ItemIsEnabled);
}

// Icons are compared as rendered 20 x 20 images, so two icons count as equal only when they draw
// the same pixels, whatever QIcon objects lie behind them.
void TestMainWindow::treeImages() {
    auto image = [](QTreeWidgetItem* node, QIcon::Mode mode) {
        return node->icon(0).pixmap(QSize(20, 20), mode).toImage();
    };
    QTreeWidgetItem* leaf = findNode(QStringLiteral("按部门分类"));
    QCOMPARE(leaf->icon(0).actualSize(QSize(20, 20)), QSize(20, 20));
    // Leaves must change their image when selected, while groups (checked below) must look the
    // same in both modes.
    QVERIFY2(image(leaf, QIcon::Normal) != image(leaf, QIcon::Selected),
             "a selected leaf shows its own image");
    QCOMPARE(image(findNode(QStringLiteral("欠款查询")), QIcon::Normal),
             image(leaf, QIcon::Normal));
    // Each group's normal image is compared with those of all earlier groups before it is
    // appended, so any two groups sharing an image fail.
    QList<QImage> groups;
    for (int g = 0; g < tree()->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree()->topLevelItem(g);
        QCOMPARE(image(group, QIcon::Selected), image(group, QIcon::Normal));
        QVERIFY(image(group, QIcon::Normal) != image(leaf, QIcon::Normal));
        for (const QImage& other : groups)
            QVERIFY2(other != image(group, QIcon::Normal), "each group has its own image");
        groups << image(group, QIcon::Normal);
    }
}

void TestMainWindow::leafOpensOneWindow_data() {
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("window");
    QTest::newRow("department") << "按部门分类"
                                << "FrmLoanDepartment";
    QTest::newRow("now loan") << "当前有借阅的读者"
                              << "FrmNowLoan";
    QTest::newRow("arrears") << "欠款查询"
                             << "FrmBalance";
}

// Clicking a leaf must create the window, title its frame with the leaf text, make it active and
// register it under that leaf text in reportWindow.
void TestMainWindow::leafOpensOneWindow() {
    QFETCH(QString, leaf);
    QFETCH(QString, window);
    QVERIFY(clickLeaf(leaf));
    QWidget* first = findMdiChild(window);
    QVERIFY(first);
    QCOMPARE(subWindowOf(first)->windowTitle(), leaf);
    QCOMPARE(activeMdiChild(), first);
    QCOMPARE(mainWindow->reportWindow(leaf), first);

    // Putting a different window in front makes the second click on the same leaf show real
    // reactivation: without it, the active-window check would pass trivially.
    QVERIFY(clickLeaf(QStringLiteral("从未借阅过的读者"))); // another one in front
    QVERIFY(clickLeaf(leaf));
    QCOMPARE(findMdiChild(window), first);
    QCOMPARE(activeMdiChild(), first);
    // The bool from the comparison adds 0 or 1, so same counts the children with this object name;
    // a second instance would make it 2.
    int same = 0;
    for (QWidget* child : mdiChildren())
        same += child->objectName() == window;
    QCOMPARE(same, 1);
}

void TestMainWindow::windowKeepsItsOwnSize() {
    QVERIFY(clickLeaf(QStringLiteral("按部门分类")));
    QWidget* window = findMdiChild(QStringLiteral("FrmLoanDepartment"));
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(500, 300));
}

void TestMainWindow::closedWindowReopensWithDefaults() {
    QVERIFY(clickLeaf(QStringLiteral("按部门分类")));
    QPointer<QWidget> first = findMdiChild(QStringLiteral("FrmLoanDepartment"));
    QVERIFY(first);
    QPointer<QMdiSubWindow> firstSub = subWindowOf(first);
    control<QLineEdit>(first, QStringLiteral("edValue"))->setText(QStringLiteral("changed"));

    // QPointer becomes null only when the object is deleted. Both pointers being null shows that
    // the widget and its QMdiSubWindow were destroyed, not hidden.
    closeMdiChild(first);
    QVERIFY2(first.isNull(), "closing destroys the window");
    QVERIFY2(firstSub.isNull(), "closing destroys its frame");
    QVERIFY(!mainWindow->reportWindow(QStringLiteral("按部门分类")));

    QVERIFY(clickLeaf(QStringLiteral("按部门分类")));
    QWidget* second = findMdiChild(QStringLiteral("FrmLoanDepartment"));
    QVERIFY(second);
    QCOMPARE(control<QLineEdit>(second, QStringLiteral("edValue"))->text(),
             QStringLiteral("default"));
}

// close() marks the window for deletion, but it still exists until flushDeletes. The main window
// must already have forgotten it, so the next click builds a new one rather than showing the dying
// one. After the flush, only the new window is left.
void TestMainWindow::closingWindowIsNeverBroughtBack() {
    QVERIFY(clickLeaf(QStringLiteral("欠款查询")));
    QPointer<QWidget> closing = findMdiChild(QStringLiteral("FrmBalance"));
    QVERIFY(closing);
    subWindowOf(closing)->close(); // closed, destruction still pending
    QVERIFY(!mainWindow->reportWindow(QStringLiteral("欠款查询")));
    QVERIFY(clickLeaf(QStringLiteral("欠款查询")));
    QWidget* fresh = mainWindow->reportWindow(QStringLiteral("欠款查询"));
    QVERIFY(fresh);
    QVERIFY(fresh != closing.data());
    QVERIFY(!subWindowOf(fresh)->isHidden());
    flushDeletes();
    QVERIFY(closing.isNull());
    QCOMPARE(findMdiChild(QStringLiteral("FrmBalance")), fresh);
}

// Clicking an open leaf only switches the active window; the child count stays at 2 throughout.
void TestMainWindow::twoReportsSideBySide() {
    QVERIFY(clickLeaf(QStringLiteral("当前有借阅的读者")));
    QVERIFY(clickLeaf(QStringLiteral("从未借阅过的读者")));
    QWidget* now = findMdiChild(QStringLiteral("FrmNowLoan"));
    QWidget* never = findMdiChild(QStringLiteral("FrmNeverLoan"));
    QVERIFY(now && never);
    QCOMPARE(mdiChildren().size(), 2);
    QCOMPARE(activeMdiChild(), never);
    QVERIFY(clickLeaf(QStringLiteral("当前有借阅的读者")));
    QCOMPARE(activeMdiChild(), now);
    QVERIFY(clickLeaf(QStringLiteral("从未借阅过的读者")));
    QCOMPARE(activeMdiChild(), never);
    QCOMPARE(mdiChildren().size(), 2);
}

void TestMainWindow::clickOpensNothing_data() {
    QTest::addColumn<QString>("node");
    QTest::newRow("group") << "借还统计";
    QTest::newRow("other group") << "排行榜Top";
    QTest::newRow("leaf without window yet") << "按中图法分类";
}

// Covers two group nodes and a leaf whose create is null. Neither the click nor the following
// blank-area click may open a window or add a reporter error.
void TestMainWindow::clickOpensNothing() {
    QFETCH(QString, node);
    QVERIFY(clickLeaf(node));
    clickTreeBlank();
    QVERIFY(mdiChildren().isEmpty());
    QVERIFY(reporter.errors.isEmpty());
}

// A click on the blank part of the tree repeats the action of the selected leaf: it activates that
// leaf's window, or reopens it after it was closed. With nothing selected, it does nothing.
void TestMainWindow::blankAreaActsOnSelectedLeaf() {
    clickTreeBlank(); // nothing selected yet
    QVERIFY(mdiChildren().isEmpty());

    QVERIFY(clickLeaf(QStringLiteral("当前有借阅的读者")));
    QWidget* other = activeMdiChild();
    QVERIFY(clickLeaf(QStringLiteral("欠款查询")));
    QWidget* arrears = findMdiChild(QStringLiteral("FrmBalance"));
    QVERIFY(arrears);
    // Making the other window active first gives the blank click something to change, so the
    // compare that follows shows it reactivated the arrears window.
    mainWindow->mdiArea()->setActiveSubWindow(subWindowOf(other));
    QCOMPARE(activeMdiChild(), other);
    clickTreeBlank();
    QCOMPARE(activeMdiChild(), arrears);
    QCOMPARE(mdiChildren().size(), 2);
    QCOMPARE(tree()->selectedItems().value(0), findNode(QStringLiteral("欠款查询")));

    closeMdiChild(arrears);
    QCOMPARE(mdiChildren().size(), 1);
    clickTreeBlank();
    QVERIFY2(findMdiChild(QStringLiteral("FrmBalance")), "opened again");
    QCOMPARE(mdiChildren().size(), 2);
}

// This reads the program's real table, not testTable, because testTable sets this entry's create
// to null.
void TestMainWindow::collectionLeafHasItsReport() {
    // The leaf that once stood greyed as "(待续)" opens a report window like the others.
    bool found = false;
    for (const ReportWindowEntry& entry : ReportWindowTable())
        found = found || (QString::fromUtf8(entry.leafText) == QStringLiteral("馆藏图书统计") &&
                          entry.create);
    QVERIFY(found);
}

// The tree's leaves are flattened group by group, and the table's texts in table order. List
// equality then requires the same count, the same texts and the same order.
void TestMainWindow::programTableMatchesTree() {
    // Every dispatch text is a leaf of the tree, in the tree's order, and every leaf has one.
    QStringList leaves;
    for (int g = 0; g < tree()->topLevelItemCount(); ++g) {
        for (int i = 0; i < tree()->topLevelItem(g)->childCount(); ++i)
            leaves << tree()->topLevelItem(g)->child(i)->text(0);
    }
    QStringList table;
    for (const ReportWindowEntry& entry : ReportWindowTable())
        table << QString::fromUtf8(entry.leafText);
    QCOMPARE(table, leaves);
}

// The settings window is an MDI child with no maximise button. Triggering the menu again only
// reactivates it (two children in all), and after closing, settingsWindow returns null until the
// menu builds a new one.
void TestMainWindow::settingsWindowSingleInstance() {
    QVERIFY(triggerMenu(QStringLiteral("Setting")));
    QWidget* settings = findMdiChild(QStringLiteral("FrmTambrixSrv"));
    QVERIFY(settings);
    QVERIFY(qobject_cast<TFrmTambrixSrv*>(settings));
    QCOMPARE(subWindowOf(settings)->windowTitle(), QStringLiteral("设置Tambrix数据库连接"));
    QVERIFY(!(subWindowOf(settings)->windowFlags() & Qt::WindowMaximizeButtonHint));

    QVERIFY(clickLeaf(QStringLiteral("按部门分类")));
    QVERIFY(triggerMenu(QStringLiteral("Setting")));
    QCOMPARE(findMdiChild(QStringLiteral("FrmTambrixSrv")), settings);
    QCOMPARE(activeMdiChild(), settings);
    QCOMPARE(mdiChildren().size(), 2);

    closeMdiChild(settings);
    QVERIFY(!mainWindow->settingsWindow());
    QVERIFY(triggerMenu(QStringLiteral("Setting")));
    QVERIFY(mainWindow->settingsWindow());
}

// The About box is a separate top-level window parented to the main window, not an MDI child and
// not modal. Its size is fixed, because its minimum and maximum sizes are equal.
void TestMainWindow::aboutBoxSingleInstance() {
    QVERIFY(triggerMenu(QStringLiteral("About")));
    QPointer<TFrmAbout> about = mainWindow->aboutBox();
    QVERIFY(about);
    QVERIFY(about->isWindow());
    QVERIFY(about->isVisible());
    QCOMPARE(about->parentWidget(), static_cast<QWidget*>(mainWindow.data()));
    QVERIFY(!subWindowOf(about));
    QVERIFY(!about->isModal());
    QCOMPARE(about->windowTitle(), QStringLiteral("软件信息"));
    QCOMPARE(about->size(), QSize(362, 271));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    auto* logo = control<QLabel>(about, QStringLiteral("imgLogo"));
    QVERIFY(logo);
    QCOMPARE(logo->size(), QSize(360, 100));
    QCOMPARE(logo->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(logo->toolTip(), QStringLiteral("点击进入【官方网站】"));
    QCOMPARE(control<QLabel>(about, QStringLiteral("lblSoftName"))->text(),
             QStringLiteral("VelkorTambrix Ⅲ 统计助手"));
    // The version of the caption, of --version and of the package.
    QCOMPARE(control<QLabel>(about, QStringLiteral("lblVersion"))->text(),
             QStringLiteral("版本：V11.16"));

    QVERIFY(triggerMenu(QStringLiteral("About")));
    QCOMPARE(mainWindow->aboutBox(), about.data());
    // Counting TFrmAbout children catches a second box created by the second trigger, even if
    // aboutBox still returned the first one.
    QCOMPARE(mainWindow->findChildren<TFrmAbout*>().size(), 1);

    about->close();
    flushDeletes();
    QVERIFY2(about.isNull(), "closing the About box destroys it");
    QVERIFY(triggerMenu(QStringLiteral("About")));
    QVERIFY(mainWindow->aboutBox());
}

void TestMainWindow::homePageFromMenuAndLogo_data() {
    QTest::addColumn<bool>("browser");
    QTest::newRow("a browser takes it") << true;
    QTest::newRow("no browser") << false;
}

// The opener records each address and returns the row's value. The menu item and a click at the
// logo's centre (180, 50 of 360 x 100) must both ask for HomePageAddress.
void TestMainWindow::homePageFromMenuAndLogo() {
    QFETCH(bool, browser);
    QStringList asked;
    SetWebPageOpener([&](const QString& address) {
        asked.append(address);
        return browser;
    });
    QVERIFY(triggerMenu(QStringLiteral("Home")));
    QVERIFY(triggerMenu(QStringLiteral("About")));
    auto* logo = control<QLabel>(mainWindow->aboutBox(), QStringLiteral("imgLogo"));
    QVERIFY(logo);
    QTest::mouseClick(logo, Qt::LeftButton, Qt::KeyboardModifiers(), QPoint(180, 50));
    // Setting an empty opener ends the recording before the checks, so no later code calls into
    // the captured locals.
    SetWebPageOpener({});
    const QString home = HomePageAddress();
    QVERIFY(QUrl(home).isValid());
    QCOMPARE(asked, QStringList({home, home}));
    // Without a browser the user learns the address instead of nothing happening.
    if (browser) {
        QVERIFY(reporter.infos.isEmpty());
    } else {
        // When the opener reports failure, each of the two attempts must add exactly one info
        // message that contains the address.
        QCOMPARE(reporter.infos.size(), 2);
        for (const QString& info : reporter.infos)
            QVERIFY2(info.contains(home), qPrintable(info));
    }
}

void TestMainWindow::uncaughtErrorReachesTopLevelReport() {
    QVERIFY(clickLeaf(QStringLiteral("按部门分类")));
    QWidget* window = findMdiChild(QStringLiteral("FrmLoanDepartment"));
    auto* button = control<QPushButton>(window, QStringLiteral("btnFail"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(reporter.errors,
             QStringList(ApplicationTitle() + QStringLiteral("|Login failed for user 'demo'")));
    QCOMPARE(findMdiChild(QStringLiteral("FrmLoanDepartment")), window);
    // After the handler's exception has been reported, the button must not be left pressed.
    QVERIFY(!button->isDown());
    // The program goes on: the next click is handled as usual.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(reporter.errors.size(), 2);
}

// kind selects plainMessage, errorBox or infoBox. shown is the text the box is expected to
// display, which can differ from text.
void TestMainWindow::messageBoxes_data() {
    QTest::addColumn<int>("kind"); // 0 plain, 1 error, 2 info
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("icon");
    // The plain message takes the application title, and its "\r" is expected to be shown as "\n".
    QTest::newRow("plain two-line")
        << 0 << QStringLiteral("异常类名：EAESError\r异常信息：x") << ApplicationTitle()
        << QStringLiteral("异常类名：EAESError\n异常信息：x") << int(QMessageBox::NoIcon);
    QTest::newRow("error") << 1 << QStringLiteral("Unable to write to /x/config.ini")
                           << QStringLiteral("错误")
                           << QStringLiteral("Unable to write to /x/config.ini")
                           << int(QMessageBox::Critical);
    QTest::newRow("info") << 2 << QStringLiteral("保存成功！") << QStringLiteral("温馨提示")
                          << QStringLiteral("保存成功！") << int(QMessageBox::NoIcon);
}

void TestMainWindow::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(int, icon);
    QString seenTitle, seenText;
    int seenIcon = -1;
    int buttons = -1;
    // The box is modal: read and close it from inside its own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = box->buttons().size();
        box->accept();
    });
    // A local GuiReporter shows real boxes, unlike the test's reporter, which only records texts.
    GuiReporter boxes;
    if (kind == 0)
        boxes.plainMessage(text);
    else if (kind == 1)
        boxes.errorBox(title, text);
    else
        boxes.infoBox(title, text);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, shown);
    QCOMPARE(seenIcon, icon);
    // Each kind of box must offer exactly one button.
    QCOMPARE(buttons, 1);
}

// The test is skipped on systems that have neither glibc nor Windows.
void TestMainWindow::trimWorkingSetRunsPendingEvents() {
#if !defined(__GLIBC__) && !defined(Q_OS_WIN)
    QSKIP("no working-set trim on this system");
#endif
    bool ran = false;
    // A queued call runs only when the event loop dispatches events, so ran being true right after
    // TrimWorkingSet shows that the trim processed pending events.
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    TrimWorkingSet();
    QVERIFY2(ran, "the trim processes pending events before it returns");
}

// The macro supplies main for this test class.
TAMBRIX_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
