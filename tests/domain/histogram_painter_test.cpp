#include "domain/histogram_painter.h"

#include <gtest/gtest.h>

#include <QImage>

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
