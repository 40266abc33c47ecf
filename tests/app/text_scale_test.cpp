/*
 * Checks TextScale's arithmetic and its reach. It covers how a desktop's font size or forced DPI
 * becomes a scale, how that scale is clamped, and which stock size each desktop is compared with.
 * It also checks that a factor set and applied through QuilraTheme reaches the theme's fonts, the
 * style sheet and a hand-sized label exactly once.
 */
#include "app/text_scale.h"

#include "app/theme.h"
#include "app/theme_sheet.h"
#include "features/workspace/workspace_stage.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quilra {
namespace {

TEST(TextScale, DesktopScaleIsClampedToTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The applied factor stays within 0.9 to 1.15; zero, negative, NaN and infinite scales fall
    // back to 1.0 rather than being clamped.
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
    // The scale is the font size over the desktop's stock size (20 over 10 gives 2.0). With a DPI
    // given and the sizes equal, it is the DPI over 96 (120 gives 1.25). A negative point size or
    // a zero DPI gives 1.0.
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
    // GNOME is also matched inside a longer desktop name, as in ubuntu:GNOME; unknown or empty
    // names get 9.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextScale::stockPointSize(QString::fromLatin1(c.desktop)), c.pt) << c.desktop;
}

// The pixel size a font is drawn at, whether it was given in pixels or in points.
double drawnPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // A point is 1/72 inch, so 12 pt at 96 dpi is drawn at 16 px.
    return font.pointSizeF() * dpi / 72.0;
}

// The desktop's text scale reaches every text: the theme's fonts, the sizes of the style
// sheet and the labels sized by hand (once, not twice).
TEST(TextScale, EveryTextFollowsAScaleOf115)
{
    // Resets the factor and re-applies the theme at scope exit, so an early return from ASSERT_NE
    // still leaves later tests at 1.0.
    struct Restore {
        ~Restore()
        {
            TextScale::setFactor(1.0);
            QuilraTheme::apply(*qApp);
        }
    } restore;
    TextScale::setFactor(1.15);
    QuilraTheme::apply(*qApp);

    const struct {
        double design;
        double drawn;
    } sizes[] = {{12, 13.8}, {14, 16.1}, {16, 18.4}, {11.5, 13.225}};
    for (const auto& c : sizes)
        EXPECT_NEAR(drawnPixels(QuilraTheme::font(c.design)), c.drawn, 0.05) << c.design;
    EXPECT_NEAR(drawnPixels(QApplication::font()), 13 * 1.15, 0.05) << "the default text";

    const QString sheet = themeStyleSheet();
    // The sheet's sizes are rounded to whole pixels: 13 × 1.15 = 14.95 becomes 15, 16 gives 18 and
    // 11 gives 13.
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 15px"))) << "menus and list tiles, 13";
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 18px"))) << "the app bar title, 16";
    EXPECT_TRUE(sheet.contains(QStringLiteral("font-size: 13px"))) << "rail labels and subtitles, 11";
    for (const char* unscaled : {"font-size: 11px", "font-size: 12px", "font-size: 16px"})
        EXPECT_FALSE(sheet.contains(QString::fromLatin1(unscaled))) << unscaled;

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"));
    menu.ensurePolished();
    EXPECT_EQ(QFontInfo(menu.font()).pixelSize(), 15) << "a style-sheet size reaches the widget";

    ToolStage stage(QStringLiteral("bottom-0"), QStringLiteral("Crop"), new QWidget, 8);
    auto* title = stage.findChild<QLabel*>(QStringLiteral("stageTitle"));
    ASSERT_NE(title, nullptr);
    // 14 × 1.15 = 16.1; scaling twice would give about 18.5, which this rejects.
    EXPECT_NEAR(drawnPixels(title->font()), 14 * 1.15, 0.05);
}

} // namespace
} // namespace quilra
