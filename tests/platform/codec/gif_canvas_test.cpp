#include "platform/codec/image_decode.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdint>

using namespace quilra;

namespace {

// A GIF of one white pixel at the top left of a logical screen of the given size.
QByteArray gifOnScreen(std::uint16_t width, std::uint16_t height)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00"
                   "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                   43);
    gif[6] = char(width & 0xFF);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xFF);
    gif[9] = char(height >> 8);
    return gif;
}

} // namespace

TEST(GifCanvas, DecodesOntoTheLogicalScreen)
{
    // From a width of 2048 on, Qt reports the first frame's width, yet reads the screen.
    const struct {
        std::uint16_t width, height;
    } screens[] = {{1, 1}, {6, 4}, {2048, 2}, {2561, 3}};
    for (const auto& s : screens) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        const auto image = decode(gifOnScreen(s.width, s.height));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width(), s.width);
        EXPECT_EQ(image->height(), s.height);
    }
}

TEST(GifCanvas, AScreenOverThePixelBudgetIsRefusedBeforeReading)
{
    // 43 bytes that claim a 20000 × 12000 screen behind a one-pixel frame.
    QElapsedTimer timer;
    timer.start();
    try {
        decode(gifOnScreen(20000, 12000));
        FAIL() << "decoded";
    } catch (const CodecError& e) {
        EXPECT_STREQ(e.what(), "Image too large to open (20000 × 12000 pixels)");
    }
    EXPECT_LT(timer.elapsed(), 1000);
}
