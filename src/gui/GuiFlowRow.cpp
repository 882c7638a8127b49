/*
 * A QLayout that lines its items up left to right and wraps them onto further lines when the width
 * runs out. Items added after addStretch sit at the right edge instead. units() groups items that
 * must stay together into units, which are never split across lines. arrange() packs those units
 * into lines and either only measures the result or also sets each item's geometry. The lists
 * m_items, m_right and m_glue run in parallel and are kept at the same length by addItem and
 * takeAt.
 */
#include "gui/GuiFlowRow.h"

#include <QWidget>
#include <algorithm>

FlowRow::FlowRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

// Deleting a layout item does not delete the widget it wraps; the widget stays with its parent.
FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// No item is added. Every item added after this call goes to the right side, and there is no way
// back to the left.
void FlowRow::addStretch() {
    m_afterStretch = true;
}

void FlowRow::addSpacing(int width) {
    addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// The widget must already be in the layout; otherwise the call does nothing.
void FlowRow::keepWithNext(QWidget* widget) {
    const int i = indexOf(widget);
    if (i >= 0)
        m_glue[i] = true;
}

void FlowRow::addItem(QLayoutItem* item) {
    m_items.append(item);
    m_right.append(m_afterStretch);
    m_glue.append(false);
    invalidate();
}

int FlowRow::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowRow::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    m_right.removeAt(index);
    m_glue.removeAt(index);
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

// Expanding in no direction, the row never claims more room than its hint.
Qt::Orientations FlowRow::expandingDirections() const {
    return {};
}

// An item joins the unit before it when it is on the same side and either the previous item was
// glued to it or it is a spacer. Example with gap 6: label 40 (glued), edit 100, spacer 8, button.
// The first three become one unit of width 40+6+100+8 = 154, and the button starts a new unit.
QList<FlowRow::Unit> FlowRow::units() const {
    QList<Unit> out;
    bool glued = false; // the item before asked to stay with this one
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty() && !item->spacerItem())
            continue; // a hidden widget
        const bool spacer = item->spacerItem() != nullptr;
        const int width = item->sizeHint().width();
        const bool join = !out.isEmpty() && out.last().right == m_right[i] && (glued || spacer);
        if (join) {
            Unit& u = out.last();
            u.width += (spacer ? 0 : spacing()) + width;
            u.count = i - u.first + 1;
        } else {
            out.append({i, 1, width, m_right[i]});
        }
        glued = m_glue[i];
    }
    return out;
}

int FlowRow::arrange(const QRect& rect, bool apply) const {
    const QList<Unit> all = units();
    const int gap = std::max(0, spacing());

    // The lines: the left units from the left, then the right ones, each line as full as it
    // can be, with a gap at least between two units. Everything on one line when it fits.
    struct Line {
        QList<int> units;                  // indexes into all
        int leftWidth = 0, rightWidth = 0; // the units of each side with the gaps between them
        int used(int gap) const {
            return leftWidth + rightWidth + (leftWidth > 0 && rightWidth > 0 ? gap : 0);
        }
    };
    QList<Line> lines(1);
    for (int k = 0; k < all.size(); ++k) {
        const Unit& u = all[k];
        // Example with width 300 and gap 6: units of 120, 120 and 120 fill 246 on the first line,
        // and the third would need 372, so it wraps. A unit wider than the whole row still takes
        // an empty line of its own.
        if (!lines.last().units.isEmpty() && lines.last().used(gap) + gap + u.width > rect.width())
            lines.append(Line());
        Line& line = lines.last();
        int& side = u.right ? line.rightWidth : line.leftWidth;
        side += (side > 0 ? gap : 0) + u.width;
        line.units.append(k);
    }

    int y = rect.top();
    int height = 0;
    for (const Line& line : lines) {
        height = 0;
        for (int k : line.units)
            for (int i = all[k].first; i < all[k].first + all[k].count; ++i)
                if (!m_items[i]->isEmpty())
                    height = std::max(height, m_items[i]->sizeHint().height());
        if (apply) {
            int left = rect.left();
            // QRect::right() is left+width-1, hence the +1; right units end flush with the edge.
            int right = rect.right() + 1 - line.rightWidth;
            for (int k : line.units) {
                const Unit& u = all[k];
                int& x = u.right ? right : left;
                bool first = true;
                for (int i = u.first; i < u.first + u.count; ++i) {
                    QLayoutItem* item = m_items[i];
                    if (item->isEmpty() && !item->spacerItem())
                        continue;
                    if (!first && !item->spacerItem())
                        x += gap;
                    first = false;
                    const QSize hint = item->sizeHint();
                    // Each item is centred vertically in its line's height, which is the tallest
                    // visible item on that line.
                    const int h = std::min(height, hint.height());
                    item->setGeometry(QRect(x, y + (height - h) / 2, hint.width(), h));
                    x += hint.width();
                }
                x += gap;
            }
        }
        y += height + gap;
    }
    // The last line adds no gap after itself. With no items, the one empty line gives a height of
    // 0.
    return y - gap - rect.top();
}

int FlowRow::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // The height argument is ignored; only the width minus the horizontal margins matters.
    return arrange(QRect(0, 0, width - m.left() - m.right(), 0), false) + m.top() + m.bottom();
}

QSize FlowRow::sizeHint() const {
    int width = 0, height = 0, n = 0;
    for (const Unit& u : units()) {
        width += u.width;
        ++n;
    }
    // Example with units 40 and 60 and spacing 6: 100 + 6 + 6 = 112, one gap per unit.
    width += std::max(0, n - 1) * spacing() + (n > 0 ? spacing() : 0);
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            height = std::max(height, item->sizeHint().height());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowRow::minimumSize() const {
    int width = 0, height = 0;
    // The minimum is the widest unit, since units are never split. The height covers a single
    // line.
    for (const Unit& u : units())
        width = std::max(width, u.width);
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            height = std::max(height, item->sizeHint().height());
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(contentsRect(), true);
}
