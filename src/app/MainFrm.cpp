/*
 * Builds the main window: a menu bar, a tree of report names on the left, and an MDI area on the
 * right where the report, settings and about windows appear. A click, or Enter or Space, on a tree
 * node looks the node's text up in the report window table. If an entry matches, ShowMDI either
 * brings that report's open window to the front or creates one and wraps, sizes, places and
 * focuses it. Each table entry has a QPointer slot at the same index in m_reportWindows. A
 * destroyed window therefore leaves a null slot and is created afresh the next time. A timer calls
 * TrimWorkingSet every five seconds while the window exists.
 */
#include "app/MainFrm.h"

#include "app/PackDialog.h"
#include "core/ClearMemoryHelper.h"
#include "core/Reporter.h"
#include "core/Version.h"
#include "gui/AboutFrm.h"
#include "gui/GuiApplication.h"
#include "gui/GuiDesktopOpen.h"
#include "gui/GuiSkin.h"
#include "gui/TambrixSrvFrm.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The tree's starting share of the splitter; the user can drag it later.
constexpr int kTreeWidth = 230;
constexpr int kClearMemoryInterval = 5000; // ms
constexpr QSize kMinimumSize(640, 400);    // the main window's smallest size

// The report tree: four groups, each with its leaves, in this order. The image is the group's
// index in the tree's image list.
struct TreeGroup {
    const char* text;
    // An index into ImgList. Indexes 0 and 1 are the leaf images, so the group images run from 2
    // to 5, in the order the constructor loads them.
    int image;
    std::vector<const char*> leaves;
};

// Built once, on the first call. A leaf opens a window only if its text equals a leafText in the
// report window table exactly, because sTreeView1Click matches by text. A leaf with no matching
// entry does nothing when clicked.
const std::vector<TreeGroup>& treeLayout() {
    static const std::vector<TreeGroup> groups = {
        {"借还统计",
         2,
         {"按部门分类", "按中图法分类", "按借还日期分类", "按借还站点分类", "借阅数量分布"}},
        {"读者统计", 3, {"全部读者统计", "当前有借阅的读者", "从未借阅过的读者"}},
        {"排行榜Top", 4, {"读者借阅排行榜", "热门图书排行榜"}},
        {"其它查询",
         5,
         {"欠款查询", "借还历史记录", "查询Excel中未馆藏图书", "由登录号查询图书信息",
          "馆藏图书统计"}},
    };
    return groups;
}

// Has the signature ShowMDI expects for a factory, and parents the new window to the main window.
QWidget* makeSettingsWindow(QWidget* owner) {
    return new TFrmTambrixSrv(owner);
}

// A window is open from its creation until it is closed: a closed window is hidden at once and
// destroyed a moment later, and must never be brought back in between.
bool isOpen(const QWidget* window) {
    // A null QPointer counts as closed. A widget whose sub-window frame is hidden also counts as
    // closed, even if the widget itself is not hidden.
    if (!window || window->isHidden())
        return false;
    const auto* sub = qobject_cast<const QMdiSubWindow*>(window->parentWidget());
    return !sub || !sub->isHidden();
}

// Fixed at 2 px across, so layouts never stretch the line, which runs full length the other way.
QFrame* bevel(QFrame::Shape shape, const char* name, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    if (shape == QFrame::HLine)
        line->setFixedHeight(2);
    else
        line->setFixedWidth(2);
    return line;
}

} // namespace

// m_table and m_reportWindows must stay the same length, because a table index is also the index
// of that report's window slot.
TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent), m_table(ReportWindowTable()) {
    ApplyWoodSkin();
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("VelkorTambrix Ⅲ 统计助手 V") + ProgramVersion());
    setWindowIcon(ProgramIcon());
    m_reportWindows.resize(m_table.size());

    // The order of these names fixes the ImgList indexes 0 to 5 that addLeaf and the image numbers
    // in treeLayout use. Reordering them would put the wrong icons on the nodes.
    for (const char* name : {"tree-leaf", "tree-leaf-selected", "tree-group-loans",
                             "tree-group-readers", "tree-group-top", "tree-group-other"})
        ImgList.append(QIcon(SkinPixmap(QString::fromLatin1(name), QSize(20, 20))));

    // m_mdiArea does not exist yet at this point, which is why fillWindowMenu checks it before
    // listing windows.
    buildMenu();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bevel(QFrame::HLine, "sBevel1", central));

    sSplitter1 = new QSplitter(Qt::Horizontal, central);
    sSplitter1->setObjectName(QStringLiteral("sSplitter1"));
    // Neither pane can be dragged down to zero width.
    sSplitter1->setChildrenCollapsible(false);
    sSplitter1->setHandleWidth(4);
    column->addWidget(sSplitter1, 1);

    sTreeView1 = new QTreeWidget(sSplitter1);
    sTreeView1->setObjectName(QStringLiteral("sTreeView1"));
    // Must come after ImgList is filled, because the nodes take their icons from it.
    buildTree();

    auto* clientSide = new QWidget(sSplitter1);
    auto* row = new QHBoxLayout(clientSide);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(bevel(QFrame::VLine, "sBevel2", clientSide));
    m_mdiArea = new QMdiArea(clientSide);
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(QColor(176, 140, 94)); // the skin's darker wood
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(m_mdiArea, 1);

    sSplitter1->addWidget(sTreeView1);
    sSplitter1->addWidget(clientSide);
    sSplitter1->setStretchFactor(0, 0);
    sSplitter1->setStretchFactor(1, 1);
    // Of the 1034-pixel design width, the tree gets 230 and the MDI side gets 804.
    sSplitter1->setSizes({kTreeWidth, 1034 - kTreeWidth});
    setCentralWidget(central);

    // Parented to the main window, so the timer stops and is deleted along with it.
    tmClearMemory = new QTimer(this);
    tmClearMemory->setObjectName(QStringLiteral("tmClearMemory"));
    tmClearMemory->setInterval(kClearMemoryInterval);
    connect(tmClearMemory, &QTimer::timeout, this, [this] { tmClearMemoryTimer(); });
    tmClearMemory->start();

    // Design client size 1034 x 562, centred on the screen when not maximised. Never smaller
    // than the menu in one line, the tree and room for a window beside it.
    setMinimumSize(kMinimumSize);
    // The menu bar's height is added so that the client area below it is 562 pixels high.
    resize(1034, 562 + menuBar()->sizeHint().height());
    // When there is no primary screen, the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TFrmMain::~TFrmMain() {
    // The children go with the window; the tree's viewport must not call back meanwhile.
    if (sTreeView1) {
        sTreeView1->viewport()->removeEventFilter(this);
        sTreeView1->removeEventFilter(this);
    }
}

void TFrmMain::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    struct Item {
        const char* name;
        const char* text;
        void (TFrmMain::*handler)();
    };
    const Item items[] = {
        {"Setting", "数据库设置(&S)", &TFrmMain::SettingClick},
        {"Home", "官方网站(&H)", &TFrmMain::HomeClick},
        {"About", "软件信息(&A)", &TFrmMain::AboutClick},
    };
    for (const Item& item : items) {
        QAction* action = bar->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        // The member-function pointer is copied so that the lambda captures it by value rather
        // than refer to the loop's item, which goes out of scope.
        const auto handler = item.handler;
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    }
    QMenu* reports = bar->addMenu(QStringLiteral("报表(&R)"));
    reports->setObjectName(QStringLiteral("mnuReports"));
    QAction* pack = reports->addAction(QStringLiteral("统计报表包…"));
    pack->setObjectName(QStringLiteral("PackClick"));
    connect(pack, &QAction::triggered, this, [this] { RunGuarded([this] { PackClick(); }); });
    buildWindowMenu();
}

void TFrmMain::buildWindowMenu() {
    // 关闭 (Ctrl+W) closes the window in front wherever the keyboard is in the main window.
    m_closeAction = new QAction(QStringLiteral("关闭(&L)"), this);
    m_closeAction->setObjectName(QStringLiteral("CloseWindow"));
    m_closeAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
    // The shortcuts work while the main window or any MDI child inside it is active.
    m_closeAction->setShortcutContext(Qt::WindowShortcut);
    // Added to the main window itself, so its shortcuts are bound to the window and not only to
    // the menu that lists it.
    addAction(m_closeAction);
    connect(m_closeAction, &QAction::triggered, this, [this] {
        if (m_mdiArea->activeSubWindow())
            m_mdiArea->activeSubWindow()->close();
    });
    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    m_windowMenu->setObjectName(QStringLiteral("Window"));
    // The menu is rebuilt each time it opens, so the window list matches the windows open at that
    // moment. The call below builds the fixed items up front.
    connect(m_windowMenu, &QMenu::aboutToShow, this, [this] { fillWindowMenu(); });
    fillWindowMenu();
}

void TFrmMain::fillWindowMenu() {
    // Removes every entry. The close action belongs to the main window and is only added again, so
    // its shortcuts survive each rebuild.
    m_windowMenu->clear();
    QAction* cascade = m_windowMenu->addAction(QStringLiteral("层叠(&C)"));
    cascade->setObjectName(QStringLiteral("Cascade"));
    connect(cascade, &QAction::triggered, this, [this] { cascadeChildren(); });
    QAction* tile = m_windowMenu->addAction(QStringLiteral("平铺(&T)"));
    tile->setObjectName(QStringLiteral("Tile"));
    connect(tile, &QAction::triggered, this, [this] { tileChildren(); });
    m_windowMenu->addAction(m_closeAction);
    if (!m_mdiArea)
        return;
    const QList<QMdiSubWindow*> subs = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    bool separated = false;
    for (QMdiSubWindow* sub : subs) {
        // Skips a window that has been closed but not yet destroyed, so it never shows in the
        // list.
        if (!sub->widget() || !isOpen(sub->widget()))
            continue;
        if (!separated) {
            m_windowMenu->addSeparator();
            separated = true;
        }
        QAction* item = m_windowMenu->addAction(sub->widget()->windowTitle());
        item->setObjectName(QStringLiteral("WindowItem"));
        item->setCheckable(true);
        item->setChecked(sub == m_mdiArea->activeSubWindow());
        // A QPointer is captured because the window may be destroyed before the item is chosen.
        // The pointer then becomes null and isOpen returns false.
        QPointer<QWidget> window = sub->widget();
        connect(item, &QAction::triggered, this, [this, window] {
            if (isOpen(window))
                bringToFront(window);
        });
    }
}

void TFrmMain::PackClick() {
    RunStatisticsPackDialog(this);
}

void TFrmMain::buildTree() {
    sTreeView1->setHeaderHidden(true);
    sTreeView1->setColumnCount(1);
    sTreeView1->setFrameShape(QFrame::NoFrame);
    sTreeView1->setIndentation(20);
    sTreeView1->setIconSize(QSize(20, 20));
    sTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    sTreeView1->setRootIsDecorated(true);
    sTreeView1->setMinimumWidth(60);
    QFont font(QStringLiteral("Tahoma"));
    // Tahoma comes first and a CJK family follows, so the tree's Chinese texts have a font to fall
    // back to.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("sans-serif")});
    font.setPixelSize(13);
    sTreeView1->setFont(font);
    QPalette palette = sTreeView1->palette();
    palette.setColor(QPalette::Base, QColor(211, 182, 129));
    palette.setColor(QPalette::Text, Qt::black);
    sTreeView1->setPalette(palette);

    for (const TreeGroup& group : treeLayout()) {
        QTreeWidgetItem* node = addGroup(QString::fromUtf8(group.text), group.image);
        for (const char* leaf : group.leaves)
            addLeaf(node, QString::fromUtf8(leaf));
    }
    // A click anywhere in the tree, blank area included, acts on the selected node; Enter or
    // Space on a node acts like a click.
    sTreeView1->viewport()->installEventFilter(this);
    // Mouse events arrive at the viewport and key presses at the tree itself, so both need the
    // filter.
    sTreeView1->installEventFilter(this);
}

QTreeWidgetItem* TFrmMain::addGroup(const QString& text, int image) {
    auto* node = new QTreeWidgetItem(sTreeView1, QStringList(text));
    // A group shows the same image whether selected or not.
    const QPixmap picture = ImgList.value(image).pixmap(20, 20);
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(picture, QIcon::Selected);
    node->setIcon(0, icon);
    // Groups can be selected too. Clicking a group runs sTreeView1Click, which does nothing unless
    // some table entry has the group's text.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return node;
}

void TFrmMain::addLeaf(QTreeWidgetItem* group, const QString& text) {
    auto* leaf = new QTreeWidgetItem(group, QStringList(text));
    QIcon icon;
    icon.addPixmap(ImgList.value(0).pixmap(20, 20), QIcon::Normal);
    // A leaf switches from image 0 to image 1 while it is selected.
    icon.addPixmap(ImgList.value(1).pixmap(20, 20), QIcon::Selected);
    leaf->setIcon(0, icon);
    leaf->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
}

// Each open window is deleted before the table is replaced. A wrapped window goes with its
// sub-window, and an unwrapped one is deleted on its own. The slots are then reset to nulls, one
// for each new entry, which keeps both lists index-aligned.
void TFrmMain::setReportWindowTable(const std::vector<ReportWindowEntry>& table) {
    for (QPointer<QWidget>& window : m_reportWindows) {
        if (window) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                delete sub;
            else
                delete window.data();
        }
    }
    m_table = table;
    m_reportWindows.assign(m_table.size(), QPointer<QWidget>());
}

// Returns null both when no entry has this text and when that entry's window is closed.
QWidget* TFrmMain::reportWindow(const QString& leafText) const {
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (leafText == QString::fromUtf8(m_table[i].leafText))
            return isOpen(m_reportWindows[i]) ? m_reportWindows[i].data() : nullptr;
    }
    return nullptr;
}

TFrmTambrixSrv* TFrmMain::settingsWindow() const {
    return isOpen(m_settingsWindow) ? qobject_cast<TFrmTambrixSrv*>(m_settingsWindow.data())
                                    : nullptr;
}

TFrmAbout* TFrmMain::aboutBox() const {
    return isOpen(m_aboutBox) ? qobject_cast<TFrmAbout*>(m_aboutBox.data()) : nullptr;
}

void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent comes again after the window is restored, so m_shown limits FormShow to the first
    // show.
    if (!m_shown) {
        m_shown = true;
        RunGuarded([this] { FormShow(); });
    }
}

void TFrmMain::FormShow() {
    for (int i = 0; i < sTreeView1->topLevelItemCount(); ++i)
        sTreeView1->topLevelItem(i)->setExpanded(true);
    TrimWorkingSet();
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Return, Enter or Space, alone or with Shift but without Ctrl or Alt, acts like a click. The
    // event is consumed, so the tree's own handling of that key does not run.
    if (sTreeView1 && watched == sTreeView1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
             key->key() == Qt::Key_Space) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            RunGuarded([this] { sTreeView1Click(); });
            return true;
        }
    }
    if (!sTreeView1 || watched != sTreeView1->viewport())
        return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // A press on blank space or on a disabled item keeps the selection as it is.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QTreeWidgetItem* item = sTreeView1->itemAt(mouse->position().toPoint());
        // The press is consumed so that the selection stays as it is. Focus is set by hand because
        // the tree's own press handling never runs.
        if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
            sTreeView1->setFocus(Qt::MouseFocusReason);
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QTreeWidgetItem* item = sTreeView1->itemAt(mouse->position().toPoint());
        // A disabled item takes no clicks; anywhere else the click acts on the selected node.
        if (mouse->button() == Qt::LeftButton && !(item && !(item->flags() & Qt::ItemIsEnabled)))
            RunGuarded([this] { sTreeView1Click(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMain::sTreeView1Click() {
    const QList<QTreeWidgetItem*> selected = sTreeView1->selectedItems();
    if (selected.isEmpty())
        return;
    // The tree allows single selection only, so the first selected item is the only one. No match,
    // or an entry with a null create, does nothing.
    const QString text = selected.first()->text(0);
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (text == QString::fromUtf8(m_table[i].leafText)) {
            if (m_table[i].create)
                ShowMDI(m_table[i].create, m_reportWindows[i]);
            return;
        }
    }
}

void TFrmMain::SettingClick() {
    ShowMDI(&makeSettingsWindow, m_settingsWindow);
}

void TFrmMain::HomeClick() {
    // Where no browser can open the page, the user is told its address.
    OpenHomePage();
}

void TFrmMain::AboutClick() {
    // The about box is a separate top-level window, not an MDI child. It is reused while it is
    // open and created again once it has closed.
    if (isOpen(m_aboutBox)) {
        m_aboutBox->raise();
        m_aboutBox->activateWindow();
        return;
    }
    auto* about = new TFrmAbout(this);
    m_aboutBox = about;
    about->show();
}

void TFrmMain::tmClearMemoryTimer() {
    TrimWorkingSet();
}

// Returns the existing window when it is open. Otherwise the reference is set before the window is
// wrapped, so it is already in its slot while it is placed and focused.
QWidget* TFrmMain::ShowMDI(QWidget* (*create)(QWidget* owner), QPointer<QWidget>& reference) {
    if (isOpen(reference)) {
        bringToFront(reference);
        return reference;
    }
    QWidget* window = create(this);
    reference = window;
    QMdiSubWindow* sub = addChild(window);
    placeChild(sub);
    sub->show();
    m_mdiArea->setActiveSubWindow(sub);
    focusInto(sub);
    return window;
}

QMdiSubWindow* TFrmMain::addChild(QWidget* window) {
    // The window's size and size limits are read before it is reparented into the sub-window.
    const bool sized = window->testAttribute(Qt::WA_Resized);
    const QSize clientSize = window->size();
    // Equal minimum and maximum sizes mark a window that cannot be resized.
    const bool fixedSize = window->minimumSize() == window->maximumSize();

    Qt::WindowFlags flags = Qt::SubWindow;
    if (fixedSize) // a dialog-like window: single border, only the close button
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(window, flags);
    // Closing the child destroys it together with the window inside; the keyboard then goes
    // to the window that was in front before it, not back to the tree.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // focusWindowInFront is deferred to the next event-loop pass so that it runs after the MDI
    // area has finished removing the destroyed sub-window.
    connect(sub, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, [this] { focusWindowInFront(); }); });
    // Ctrl+W belongs to the main window's 关闭, wherever the keyboard is; the window's own menu
    // only names it.
    if (QMenu* menu = sub->systemMenu())
        for (QAction* a : menu->actions())
            if (a->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W))) {
                // Two actions holding Ctrl+W would make the shortcut ambiguous, and Qt then
                // triggers neither. Here the menu entry only shows the key, and the main window's
                // action does the closing.
                a->setShortcuts({});
                a->setText(a->text() + QStringLiteral("\tCtrl+W"));
            }
    sub->setWindowIcon(windowIcon());
    // For example, a 400 x 300 client with frame margins of 4, 4, 24 and 4 (left, right, top,
    // bottom) gets an outer size of 408 x 328.
    if (sized || fixedSize) {
        // Keep the window's own client size; the frame and title bar come on top.
        sub->ensurePolished();
        // The layout is activated first so that contentsMargins already includes the title bar.
        if (sub->layout())
            sub->layout()->activate();
        const QMargins frame = sub->contentsMargins(); // border and title bar
        const QSize outer(clientSize.width() + frame.left() + frame.right(),
                          clientSize.height() + frame.top() + frame.bottom());
        if (fixedSize)
            sub->setFixedSize(outer);
        else
            sub->resize(outer);
    }
    return sub;
}
