#pragma once
// A row of labels, inputs and buttons that wraps when its window is narrow. Items added before
// addStretch() keep to the left, the ones after it to the right; as long as everything fits on
// one line the row looks like a box layout with a stretch in the middle. In a narrower window
// the items flow onto further lines: the left ones from the left, the right ones against the
// right edge, each line as high as its tallest item. An item marked keepWithNext (a caption)
// never ends a line: it stays with the input after it, as a fixed spacing stays with the item
// before it.

#include <QLayout>
#include <QList>

class FlowRow : public QLayout {
public:
    explicit FlowRow(QWidget* parent = nullptr);
    ~FlowRow() override;

    // The items added from now on keep to the right.
    void addStretch();
    // A fixed gap after the item before it.
    void addSpacing(int width);
    // The widget (already added) stays on the line of the item after it.
    void keepWithNext(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Unit {
        int first = 0; // index of its first item
        int count = 0;
        int width = 0;
        bool right = false;
    };
    QList<Unit> units() const;
    // Lays the items out in rect (or only measures, when apply is false); returns the height.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    QList<bool> m_right; // per item: after the stretch
    QList<bool> m_glue;  // per item: stays with the next item
    bool m_afterStretch = false;
};
