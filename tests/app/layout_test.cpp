/*
 * Pins QuilraLayout's width breakpoints: the phone, narrow and compact tests on a raw width, and
 * the same tests on a widget, which are measured by its window's width rather than the widget's
 * own.
 */
#include "app/layout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace quilra {
namespace {

TEST(QuilraLayoutTest, BreakpointsOfAWidth)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width;
        bool phone;
        bool narrow;
        bool compact;
    };
    // Read from the cases: phone is below 720, narrow below 640 and compact below 820. So 719.5 is
    // a phone and 720 is not; 0 is all three, while NaN and both infinities are none.
    const Case cases[] = {
        {719.5, true, false, true}, {720, false, false, true}, {639, true, true, true},
        {640, true, false, true},   {819, false, false, true}, {820, false, false, false},
        {0, true, true, true},      {nan, false, false, false}, {inf, false, false, false},
        {-inf, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuilraLayout::isPhone(c.width), c.phone) << c.width;
        EXPECT_EQ(QuilraLayout::isNarrowWidth(c.width), c.narrow) << c.width;
        EXPECT_EQ(QuilraLayout::isCompactWidth(c.width), c.compact) << c.width;
    }
}

TEST(QuilraLayoutTest, AWidgetIsMeasuredByItsWindow)
{
    QWidget window;
    auto* child = new QWidget(&window);
    child->resize(100, 100);
    window.resize(700, 500);
    EXPECT_TRUE(QuilraLayout::isPhone(child));
    EXPECT_FALSE(QuilraLayout::isNarrowWidth(child));
    window.resize(900, 500);
    EXPECT_FALSE(QuilraLayout::isPhone(child));
    EXPECT_FALSE(QuilraLayout::isCompactWidth(child));
    EXPECT_FALSE(QuilraLayout::isPhone(static_cast<const QWidget*>(nullptr)));
}

} // namespace
} // namespace quilra
