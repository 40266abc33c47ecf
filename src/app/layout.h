#pragma once

#include <cmath>

class QWidget;

namespace quilra {

// The width breakpoints shared by the screens, on the window's logical width. A width that
// is not a number gives the wide layout in every test.
class QuilraLayout {
public:
    // Infinities count as not a number: -inf would otherwise pass every "below" test.
    static bool isPhone(double width) { return std::isfinite(width) && width < 720; }
    static bool isNarrowWidth(double width) { return std::isfinite(width) && width < 640; }
    static bool isCompactWidth(double width) { return std::isfinite(width) && width < 820; }

    // The same tests on the logical width of `widget`'s window.
    static bool isPhone(const QWidget* widget);
    static bool isNarrowWidth(const QWidget* widget);
    static bool isCompactWidth(const QWidget* widget);
    static double windowWidth(const QWidget* widget);
};

} // namespace quilra
