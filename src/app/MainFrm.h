#pragma once
// The main window: an MDI frame with the report tree on the left, the menu bar, and the
// report, batch and settings windows opening as child windows beside the tree.

#include "app/ReportWindows.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <vector>

class QMdiArea;
class QAction;
class QMenu;
class QMdiSubWindow;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmAbout;
class TFrmTambrixSrv;

class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window with the report tree and activates the skin; the caller shows it.
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // Replaces the dispatch table (ReportWindowTable() by default); open windows are closed
    // first. Meant for tests that open windows of their own.
    void setReportWindowTable(const std::vector<ReportWindowEntry>& table);

    QMdiArea* mdiArea() const { return m_mdiArea; }
    QTreeWidget* reportTree() const { return sTreeView1; }
    // The open window of a leaf, the settings window, the About box; nullptr when not open.
    QWidget* reportWindow(const QString& leafText) const;
    TFrmTambrixSrv* settingsWindow() const;
    TFrmAbout* aboutBox() const;

    // Event handlers.
    void sTreeView1Click();
    void SettingClick();
    void HomeClick();
    void AboutClick();
    // "报表" → "统计报表包…": the period, the file, then the pack with its progress.
    void PackClick();
    void tmClearMemoryTimer();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void buildMenu();
    // "窗口": 层叠, 平铺 and the open child windows, the active one checked.
    void buildWindowMenu();
    void fillWindowMenu();
    void buildTree();
    QTreeWidgetItem* addGroup(const QString& text, int image);
    void addLeaf(QTreeWidgetItem* group, const QString& text);

    // Brings the window of the reference to the front, or creates it as an MDI child with the
    // main window as its owner, sets the reference and shows it. Returns the window.
    QWidget* ShowMDI(QWidget* (*create)(QWidget* owner), QPointer<QWidget>& reference);
    QMdiSubWindow* addChild(QWidget* window);
    void bringToFront(QWidget* window);
    // Puts a new child wholly inside the visible client area: the next place of a cascade
    // that starts again at the top left when it would run out of the area; a window larger
    // than the area (and resizable) is made to fit.
    void placeChild(QMdiSubWindow* sub);
    // 层叠: every open child in that cascade, the active one in front.
    void cascadeChildren();
    // 平铺: the open children side by side in a grid of tiles that fills the client area.
    void tileChildren();
    // Scrolls the client area so that the window is in view.
    void scrollIntoView(QMdiSubWindow* sub);
    // Gives the keyboard to the window in front (after another one closed).
    void focusWindowInFront();
    // Gives the keyboard to a window: where it last was there, else the window's first
    // control in Tab order.
    void focusInto(QMdiSubWindow* sub);
    void placeInCascade(QMdiSubWindow* sub, int place);

    QMdiArea* m_mdiArea = nullptr;
    QTreeWidget* sTreeView1 = nullptr;
    QSplitter* sSplitter1 = nullptr;
    QTimer* tmClearMemory = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_closeAction = nullptr;
    QList<QIcon> ImgList; // the tree's six 20 x 20 images

    std::vector<ReportWindowEntry> m_table;
    std::vector<QPointer<QWidget>> m_reportWindows; // one reference per dispatch entry
    QPointer<QWidget> m_settingsWindow;
    QPointer<QWidget> m_aboutBox;
    bool m_shown = false;
};
