/*
 * Places its items left to right at their size hints and wraps to a new line when the next item
 * would pass the right edge. Lines are separated by spacing(), and each line is as tall as its
 * tallest item. arrange both places the items and returns the total height they take; setGeometry
 * calls it with `apply` set. Hidden (empty) items take no space.
 */
#include "features/workspace/adjust/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace quilra {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items and deletes them here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    // Every item can sit on a line of its own, so the minimum is the largest single item's minimum
    // size.
    QSize size;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const int gap = spacing();
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item on a line never wraps, so an item wider than the rectangle sits alone.
        // rect.right() + 1 is the exclusive right edge. With x 0 and width 200, an item 60 wide at
        // x 150 ends at 210 > 200, so it wraps.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace quilra
