// Every logical pixel is two device pixels in this test program, and what the screens draw
// must use them.
#include "features/workspace/preview_canvas.h"
#include "widgets/icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace quilra {
namespace {

// Before the shared test main creates the application.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

constexpr int logicalWidth = 300;
constexpr int logicalHeight = 200;

// One-pixel black and white stripes: drawn at device pixels they survive; drawn at logical
// pixels and scaled up they pair into two-pixel stripes or blur to grey.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return image;
}

TEST(HiDpiTest, RunsAtTwiceTheLogicalPixels)
{
    ASSERT_TRUE(scaled);
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 is not in effect";
}

TEST(HiDpiTest, CanvasDrawsThePhotoAtDevicePixels)
{
    PreviewCanvas canvas;
    canvas.resize(logicalWidth, logicalHeight);
    PreviewCanvas::Inputs in;
    in.image = stripes(logicalWidth * 2, logicalHeight * 2);
    in.overlay = OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}});
    canvas.setInputs(std::move(in));
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));

    const QImage shot = canvas.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(logicalWidth * 2, logicalHeight * 2));
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), 2.0);
    // Every device pixel of a middle row differs clearly from its neighbour.
    const int y = logicalHeight;
    int sharp = 0;
    for (int x = 100; x < 500; ++x)
        sharp += std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(x + 1, y))) > 160;
    EXPECT_GE(sharp, 390) << "the photo was scaled up from logical pixels";
}

TEST(HiDpiTest, IconsRenderAtDevicePixels)
{
    const QPixmap pixmap = quilraIconPixmap(QStringLiteral("folder"), 24, ThemeRole::Text, IconStyle::Outlined,
                                            qApp->devicePixelRatio());
    EXPECT_EQ(pixmap.size(), QSize(48, 48));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
    const QPixmap fromIcon = quilraIcon(QStringLiteral("folder"), ThemeRole::Text, IconStyle::Outlined)
                                 .pixmap(QSize(24, 24), qApp->devicePixelRatio());
    EXPECT_EQ(fromIcon.size(), QSize(48, 48));
}

} // namespace
} // namespace quilra
