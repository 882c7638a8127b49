#include "app/MainFrm.h"

// The main window's child windows: where a new one opens, 层叠 and 平铺, bringing one to the
// front and into view, and which of them has the keyboard.

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kCascadeStep = 24; // px between two cascaded child windows
} // namespace

void TFrmMain::placeChild(QMdiSubWindow* sub) {
    int others = 0;
    for (QMdiSubWindow* other : m_mdiArea->subWindowList())
        if (other != sub && !other->isHidden())
            ++others;
    placeInCascade(sub, others);
}

void TFrmMain::cascadeChildren() {
    int place = 0;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (sub->isHidden())
            continue;
        if (sub->isMinimized() || sub->isMaximized())
            sub->showNormal();
        placeInCascade(sub, place++);
        sub->raise();
    }
}

void TFrmMain::placeInCascade(QMdiSubWindow* sub, int place) {
    const QSize area = m_mdiArea->viewport()->size();
    if (area.isEmpty())
        return;
    // Into the area if it can be, but never below what its rows of inputs need (or its own
    // size, if that is less): squeezed further, the inputs would overlap. The area scrolls to
    // what does not fit.
    if (sub->minimumSize() != sub->maximumSize()) {
        const QSize own = sub->size();
        sub->resize(own.boundedTo(area).expandedTo(sub->minimumSizeHint().boundedTo(own)));
    }
    const QSize size = sub->size();
    const int others = place;
    // How many steps of the cascade fit; the cascade starts again at the top left after that.
    const int room = std::min((area.width() - size.width()) / kCascadeStep,
                              (area.height() - size.height()) / kCascadeStep);
    const int step = room > 0 ? others % (room + 1) : 0;
    sub->move(step * kCascadeStep, step * kCascadeStep);
}

void TFrmMain::focusWindowInFront() {
    QMdiSubWindow* front = nullptr;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder))
        if (!sub->isHidden() && sub->widget())
            front = sub;
    QWidget* focus = QApplication::focusWidget();
    if (!front || (focus && front->isAncestorOf(focus)))
        return;
    m_mdiArea->setActiveSubWindow(front);
    focusInto(front);
}

void TFrmMain::focusInto(QMdiSubWindow* sub) {
    // Where the keyboard last was in that window, else its first control in Tab order.
    QWidget* window = sub->widget();
    QWidget* target = window->focusWidget();
    for (QWidget* w = window->nextInFocusChain(); !target && w && w != window;
         w = w->nextInFocusChain())
        if (window->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            target = w;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void TFrmMain::tileChildren() {
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden())
            subs.append(sub);
    const QSize area = m_mdiArea->viewport()->size();
    if (subs.isEmpty() || area.isEmpty())
        return;
    const int n = static_cast<int>(subs.size());
    // The grid of tiles whose tiles are most like the windows' own shape (a report window is
    // about 3 wide to 2 high), among those whose tiles every window can shrink to.
    int best = 1;
    double bestScore = -1e9;
    for (int cols = 1; cols <= n; ++cols) {
        const int rows = (n + cols - 1) / cols;
        const QSize tile(area.width() / cols, area.height() / rows);
        int fitting = 0;
        for (QMdiSubWindow* sub : subs)
            if (sub->minimumSizeHint().width() <= tile.width() &&
                sub->minimumSizeHint().height() <= tile.height())
                ++fitting;
        const double shape = std::abs(std::log(tile.width() / (1.5 * tile.height())));
        const double score = fitting * 10.0 - shape;
        if (score > bestScore) {
            bestScore = score;
            best = cols;
        }
    }
    const int cols = best;
    const int rows = (n + cols - 1) / cols;
    for (int i = 0; i < n; ++i) {
        const int row = i / cols;
        // The last row's windows share its whole width.
        const int inRow = row == rows - 1 ? n - row * cols : cols;
        const int col = i % cols;
        const int x0 = area.width() * col / inRow, x1 = area.width() * (col + 1) / inRow;
        const int y0 = area.height() * row / rows, y1 = area.height() * (row + 1) / rows;
        QMdiSubWindow* sub = subs[i];
        if (sub->isMinimized() || sub->isMaximized())
            sub->showNormal();
        if (sub->minimumSize() == sub->maximumSize()) // a window of fixed size keeps it
            sub->move(x0, y0);
        else
            sub->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
}

void TFrmMain::bringToFront(QWidget* window) {
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    m_mdiArea->setActiveSubWindow(sub);
    sub->raise();
    scrollIntoView(sub);
}

void TFrmMain::scrollIntoView(QMdiSubWindow* sub) {
    // The client area scrolls by moving its windows: bring the window's top left, and as much
    // of the rest as fits, into view.
    const QRect view = m_mdiArea->viewport()->rect();
    const QRect frame = sub->geometry();
    auto shift = [](int low, int high, int viewLow, int viewHigh) {
        if (low < viewLow)
            return low - viewLow;
        if (high > viewHigh)
            return std::min(high - viewHigh, low - viewLow);
        return 0;
    };
    const int dx = shift(frame.left(), frame.right(), view.left(), view.right());
    const int dy = shift(frame.top(), frame.bottom(), view.top(), view.bottom());
    if (dx != 0)
        m_mdiArea->horizontalScrollBar()->setValue(m_mdiArea->horizontalScrollBar()->value() + dx);
    if (dy != 0)
        m_mdiArea->verticalScrollBar()->setValue(m_mdiArea->verticalScrollBar()->value() + dy);
}
