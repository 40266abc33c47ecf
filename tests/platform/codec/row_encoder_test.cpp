#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

using namespace quilra;
using namespace quilra::test;

// Rows handed over a few at a time from another thread, as the painting does, give the
// bytes of the one-call encoder, however far the bands' blocks run ahead of the coder; other
// formats wait for the whole image.
TEST(JpegRowEncoder, GivesTheBytesOfTheOneCallEncoder)
{
    const QImage argb = toQImage(blockPattern(301, 517, 7)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Case {
        const char* what;
        QImage image;
        int step;
    };
    const Case cases[] = {
        {"premultiplied, in small steps", argb, 5},
        {"premultiplied, all at once", argb, 517},
        {"many bands, row by row", toQImage(blockPattern(37, 2001, 3)).convertToFormat(QImage::Format_RGB32), 1},
        {"RGB888, converted at the end", argb.convertToFormat(QImage::Format_RGB888), 40},
    };
    for (const Case& c : cases) {
        QImage canvas = c.image.copy();
        JpegRowEncoder encoder(canvas, 92);
        std::thread painter([&] {
            for (int rows = c.step; rows < canvas.height(); rows += c.step)
                encoder.rowsFinal(rows);
        });
        painter.join();
        EXPECT_EQ(encoder.finish(), encodeJpeg(c.image, 92)) << c.what;
    }
}

TEST(JpegRowEncoder, GivenUpWithoutFinishStillEnds)
{
    const QImage image = toQImage(blockPattern(64, 64, 8)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        JpegRowEncoder encoder(image, 80);
        encoder.rowsFinal(16);
    } // the destructor lets it run to the end instead of waiting for rows forever
    const QImage none;
    JpegRowEncoder empty(none, 80);
    EXPECT_THROW(empty.finish(), CodecError);
}

// Abandoned part of the way down (the rows below will never come), the encoder stops at
// once, whether it codes in bands or waits for the whole image, and reads the image no more.
TEST(JpegRowEncoder, AbandonedPartWayItStopsAndLetsTheImageGo)
{
    const QImage argb = toQImage(blockPattern(640, 960, 4)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const QImage& pattern : {argb, argb.convertToFormat(QImage::Format_RGB888)}) {
        auto canvas = std::make_unique<QImage>(pattern.copy());
        JpegRowEncoder encoder(*canvas, 90);
        encoder.rowsFinal(300);
        encoder.abandon();
        canvas.reset();
    }
}

// An encoder that hands the pages of used-up rows back still writes the same bytes: it
// never gives back a page that rows it has yet to read lie on, in rows painted at any pace.
TEST(JpegRowEncoder, DiscardingUsedRowsKeepsTheBytes)
{
    const QImage pattern = toQImage(blockPattern(1531, 1207, 5)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray expected = encodeJpeg(pattern, 90);
    for (const int step : {1, 7, 64, 1207}) {
        // Pool memory, 2 MiB-aligned: the picture spans several whole pages.
        QImage canvas = newPooledQImage(pattern.width(), pattern.height(), pattern.format());
        for (int y = 0; y < pattern.height(); ++y)
            std::memcpy(canvas.scanLine(y), pattern.constScanLine(y), std::size_t(pattern.bytesPerLine()));
        JpegRowEncoder encoder(canvas, 90, JpegRowEncoder::TakenRows::discard);
        std::thread painter([&] {
            for (int rows = step; rows < canvas.height(); rows += step)
                encoder.rowsFinal(rows);
        });
        painter.join();
        EXPECT_EQ(encoder.finish(), expected) << step;
    }
}
