#include "domain/histogram_painter.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace quilra {
namespace {

QImage paintOn(const HistogramPainter& painter, QSize size)
{
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter p(&canvas);
    painter.paint(p, QSizeF(size));
    return canvas;
}

bool rowIsBlack(const QImage& image, int y)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(0, 0, 0))
            return false;
    return true;
}

TEST(HistogramData, PeakIsTheLargestCountAndAtLeastOne)
{
    EXPECT_EQ(HistogramData::empty().peak(), 1);
    HistogramData d;
    d.blue[3] = 40;
    d.luma[200] = 41;
    d.red[0] = 7;
    EXPECT_EQ(d.peak(), 41);
}

TEST(HistogramPainter, EmptyHistogramDrawsLinesAlongTheBottom)
{
    const QImage out = paintOn(HistogramPainter(std::make_shared<HistogramData>()), QSize(256, 40));
    EXPECT_FALSE(rowIsBlack(out, 39));
    for (int y = 0; y < 38; ++y)
        EXPECT_TRUE(rowIsBlack(out, y)) << "row " << y;
}

TEST(HistogramPainter, TallestBinOfAnyListTouchesTheTop)
{
    auto data = std::make_shared<HistogramData>();
    data->red[128] = 1000;
    data->luma[10] = 250;
    const QImage out = paintOn(HistogramPainter(data), QSize(256, 40));
    const int x = static_cast<int>(128 / 255.0 * 256);
    QRgb top = 0;
    for (int dx = -1; dx <= 1; ++dx)
        top = std::max(top, out.pixel(x + dx, 0) & 0x00ff0000u);
    EXPECT_GT(qRed(top), 60); // the red spike
    // The luma area reaches a quarter of the height at its bin, filled down to the bottom.
    const int lx = static_cast<int>(10 / 255.0 * 256);
    EXPECT_NE(out.pixel(lx, 35), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(lx, 20), qRgb(0, 0, 0));
}

TEST(HistogramPainter, LumaAreaUnderTheThreeColourLines)
{
    // Luma 82 in every bin sets the scale and fills the whole canvas; on a canvas 41 high a
    // count c draws its line at y = 41 - c / 2: red at 20.5, green at 30.5 and blue at 10.5,
    // each through the middle of one pixel row.
    auto data = std::make_shared<HistogramData>();
    data->luma.fill(82);
    data->red.fill(41);
    data->green.fill(21);
    data->blue.fill(61);
    const QImage out = paintOn(HistogramPainter(data), QSize(256, 41));
    const auto over = [](QRgb argb, QRgb below) {
        const double a = qAlpha(argb) / 255.0;
        return qRgb(static_cast<int>(std::lround(qRed(argb) * a + qRed(below) * (1 - a))),
                    static_cast<int>(std::lround(qGreen(argb) * a + qGreen(below) * (1 - a))),
                    static_cast<int>(std::lround(qBlue(argb) * a + qBlue(below) * (1 - a))));
    };
    const QRgb area = over(0x33EDE9DF, qRgb(0, 0, 0));
    for (const int y : {5, 38}) {
        const QRgb px = out.pixel(128, y);
        EXPECT_NEAR(qRed(px), qRed(area), 2);
        EXPECT_NEAR(qGreen(px), qGreen(area), 2);
        EXPECT_NEAR(qBlue(px), qBlue(area), 2);
    }
    // Antialiasing spreads a line over neighbouring rows and covers somewhat less than the
    // whole line width; the colour it adds is the line's colour over the area times that
    // coverage, in every channel alike.
    const struct {
        const char* name;
        int y;
        QRgb colour;
    } lines[] = {{"blue", 10, 0xAA4A7AE2}, {"red", 20, 0xAAE24A4A}, {"green", 30, 0xAA4CAF6A}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        const QRgb full = over(line.colour, area);
        const double expected[3] = {double(qRed(full) - qRed(area)), double(qGreen(full) - qGreen(area)),
                                    double(qBlue(full) - qBlue(area))};
        double added[3] = {0, 0, 0};
        for (int y = line.y - 2; y <= line.y + 2; ++y) {
            const QRgb px = out.pixel(128, y);
            added[0] += qRed(px) - qRed(area);
            added[1] += qGreen(px) - qGreen(area);
            added[2] += qBlue(px) - qBlue(area);
        }
        const int strongest = static_cast<int>(std::max_element(expected, expected + 3) - expected);
        const double coverage = added[strongest] / expected[strongest];
        EXPECT_GT(coverage, 0.75);
        EXPECT_LT(coverage, 1.05);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(added[c], coverage * expected[c], 5) << "channel " << c;
    }
}

TEST(HistogramPainter, NothingOnAnEmptyCanvasAndRepaintByIdentity)
{
    auto data = std::make_shared<HistogramData>();
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        HistogramPainter(data).paint(p, QSizeF(0, 10));
        HistogramPainter(data).paint(p, QSizeF(10, -1));
    }
    EXPECT_TRUE(rowIsBlack(canvas, 9));

    const HistogramPainter first(data);
    EXPECT_FALSE(HistogramPainter(data).shouldRepaint(first));
    EXPECT_TRUE(HistogramPainter(std::make_shared<HistogramData>(*data)).shouldRepaint(first));
}

} // namespace
} // namespace quilra
