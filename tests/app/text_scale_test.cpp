#include "app/text_scale.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quilra {
namespace {

TEST(TextScale, DesktopScaleIsClampedToTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double desktop;
        double applied;
    } cases[] = {
        {2.0, 1.15}, {0.8, 0.9}, {1.0, 1.0}, {1.1, 1.1}, {1.15, 1.15}, {0.9, 0.9},
        {0.0, 1.0},  {-1, 1.0},  {nan, 1.0}, {std::numeric_limits<double>::infinity(), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextScale::clampFactor(c.desktop), c.applied) << c.desktop;
}

TEST(TextScale, DesktopScaleFromFontSizeAndForcedDpi)
{
    const struct {
        double fontPt;
        double stockPt;
        std::optional<double> dpi;
        double scale;
    } cases[] = {
        {10, 10, std::nullopt, 1.0}, // the desktop as it comes
        {20, 10, std::nullopt, 2.0}, // fonts at 200 %
        {8, 10, std::nullopt, 0.8},
        {11, 11, 192.0, 2.0},        // QT_FONT_DPI=192
        {10, 10, 120.0, 1.25},
        {-1, 10, std::nullopt, 1.0}, // a font sized in pixels says nothing
        {10, 10, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextScale::desktopScale(c.fontPt, c.stockPt, c.dpi), c.scale)
            << c.fontPt << "/" << c.stockPt << " dpi " << c.dpi.value_or(-1);
}

TEST(TextScale, StockSizeOfTheDesktop)
{
    const struct {
        const char* desktop;
        double pt;
    } cases[] = {
        {"GNOME", 11}, {"ubuntu:GNOME", 11}, {"KDE", 10}, {"XFCE", 10}, {"", 9}, {"sway", 9},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextScale::stockPointSize(QString::fromLatin1(c.desktop)), c.pt) << c.desktop;
}

} // namespace
} // namespace quilra
