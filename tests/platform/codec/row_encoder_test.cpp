#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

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
