#pragma once

class QWidget;

namespace quilra {

// The width breakpoints shared by the screens, on the window's logical width. A width that
// is not a number gives the wide layout in every test.
class QuilraLayout {
public:
    static bool isPhone(double width) { return width < 720; }
    static bool isNarrowWidth(double width) { return width < 640; }
    static bool isCompactWidth(double width) { return width < 820; }

    // The same tests on the logical width of `widget`'s window.
    static bool isPhone(const QWidget* widget);
    static bool isNarrowWidth(const QWidget* widget);
    static bool isCompactWidth(const QWidget* widget);
    static double windowWidth(const QWidget* widget);
};

} // namespace quilra
