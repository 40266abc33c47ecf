/*
 * These tests render named icons through quilraIconPixmap and quilraIcon and inspect the pixels.
 * The pixmap must be the requested size in device-independent pixels, every nearly opaque pixel
 * must be the role's colour, and there must be enough of them. An unknown name or a zero size
 * gives a null pixmap. The QIcon test draws each mode and state and compares its most opaque pixel
 * with the expected theme colour.
 */
#include "widgets/icons.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quilra {
namespace {

// Every drawn pixel of a tinted icon carries the role's colour; nothing else is drawn.
TEST(IconsTest, IconsAreTintedByRoleAtAnySizeAndUnknownNamesDrawNothing)
{
    struct Case {
        const char* name;
        int size;
        ThemeRole role;
        IconStyle style;
        // The device pixel ratio scales the physical size but not the device-independent one. For
        // example, 22 at 2.0 is 44×44 device pixels, yet deviceIndependentSize stays 22×22.
        qreal dpr;
    };
    const Case cases[] = {
        {"tune", 14, ThemeRole::Gold, IconStyle::Outlined, 1.0},
        {"palette", 22, ThemeRole::Muted, IconStyle::Filled, 2.0},
        {"folder_open", 40, ThemeRole::Text, IconStyle::Outlined, 1.5},
    };
    for (const Case& c : cases) {
        const QPixmap pixmap = quilraIconPixmap(QString::fromLatin1(c.name), c.size, c.role, c.style, c.dpr);
        ASSERT_FALSE(pixmap.isNull()) << c.name;
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(c.size, c.size)) << c.name;
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor want = QuilraTheme::color(c.role);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                // Antialiased edges blend toward transparency, so only pixels with alpha of at
                // least 250 are held to the role's colour.
                if (qAlpha(px) < 250)
                    continue;
                ++opaque;
                // Premultiplied storage may round a channel by one at partial coverage.
                EXPECT_LE(std::abs(qRed(px) - want.red()) + std::abs(qGreen(px) - want.green()) + std::abs(qBlue(px) - want.blue()), 3)
                    << c.name << " at " << x << "," << y;
            }
        }
        // At least one row's worth of opaque pixels is required, so a blank or nearly blank pixmap
        // fails even though it has no wrong colours.
        EXPECT_GT(opaque, image.width()) << c.name;
    }
    EXPECT_TRUE(quilraIconPixmap(QStringLiteral("no_such_icon"), 24).isNull());
    EXPECT_TRUE(quilraIconPixmap(QStringLiteral("tune"), 0).isNull());
}

TEST(IconsTest, QIconUsesTheActiveRoleWhenOnAndMutedWhenDisabled)
{
    const QIcon icon = quilraIcon(QStringLiteral("check"), ThemeRole::Muted, IconStyle::Outlined, ThemeRole::Gold);
    // The most opaque pixel of the icon drawn in a mode and state.
    const auto strongest = [&](QIcon::Mode mode, QIcon::State state) {
        const QImage image = icon.pixmap(QSize(24, 24), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
        // Starting from a fully transparent zero, the strict comparison keeps the first of equally
        // opaque pixels. An empty pixmap yields transparent black.
        QRgb best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                    best = image.pixel(x, y);
        return QColor::fromRgba(best);
    };
    const auto close = [](const QColor& a, const QColor& b) {
        // Alpha is compared too, so the disabled colour must match in opacity as well as hue.
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3
               && std::abs(a.alpha() - b.alpha()) <= 3;
    };
    EXPECT_TRUE(close(strongest(QIcon::Normal, QIcon::Off), QuilraTheme::muted()));
    EXPECT_TRUE(close(strongest(QIcon::Normal, QIcon::On), QuilraTheme::gold()));
    // The disabled, off icon must be the muted colour at 40% opacity, not the gold given as the
    // active role.
    EXPECT_TRUE(close(strongest(QIcon::Disabled, QIcon::Off), QuilraTheme::withOpacity(ThemeRole::Muted, 0.4)));
}

} // namespace
} // namespace quilra
