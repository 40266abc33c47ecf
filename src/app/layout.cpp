/*
 * Applies the header's width breakpoints to the width of a widget's top-level window. A null
 * widget gives NaN, so every test answers false and the wide layout is used.
 */
#include "app/layout.h"

#include <QWidget>

#include <limits>

namespace quilra {

double QuilraLayout::windowWidth(const QWidget* widget)
{
    if (widget == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    // window() is the top-level widget, so every widget in one window gets the same answer.
    return widget->window()->width();
}

bool QuilraLayout::isPhone(const QWidget* widget) { return isPhone(windowWidth(widget)); }
bool QuilraLayout::isNarrowWidth(const QWidget* widget) { return isNarrowWidth(windowWidth(widget)); }
bool QuilraLayout::isCompactWidth(const QWidget* widget) { return isCompactWidth(windowWidth(widget)); }

} // namespace quilra
