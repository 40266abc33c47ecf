#include "platform/codec/image_decode.h"
#include "support/peak_memory.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include <cstdint>
#include <cstring>
#include <string>

using namespace quilra;

namespace {

// A GIF of one white pixel at the top left of a logical screen of the given size.
QByteArray gifOnScreen(std::uint16_t width, std::uint16_t height, std::uint16_t frameHeight = 1)
{
    QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00"
                   "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                   43);
    gif[6] = char(width & 0xFF);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xFF);
    gif[9] = char(height >> 8);
    gif[30] = char(frameHeight & 0xFF);
    gif[31] = char(frameHeight >> 8);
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
    // 43 bytes that claim a huge screen behind a one-pixel frame, or a screen without a
    // height whose frame gives it one.
    const struct {
        QByteArray gif;
        std::string error; // how the error text begins
    } cases[] = {
        {gifOnScreen(20000, 12000), "Image too large to open (20000 × 12000 pixels)"},
        {gifOnScreen(30000, 0, 8000), "Image too large to open (30000 × 800"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        QElapsedTimer timer;
        timer.start();
        try {
            decode(c.gif);
            ADD_FAILURE() << "decoded";
        } catch (const CodecError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error);
        }
        EXPECT_LT(timer.elapsed(), 1000);
    }
}

TEST(GifCanvas, ALargeScreenCostsOneCopy)
{
    // 144 MB of RGBA from 43 bytes: Qt's own screen becomes the result, nothing is copied.
    const QByteArray gif = gifOnScreen(6000, 6000);
    const test::PeakMemory peak;
    const auto image = decode(gif);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width(), 6000);
    // The pixels Qt's reader gives, converted to RGBA.
    const QImage reference = QImage::fromData(gifOnScreen(60, 60)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(reference.width(), 60);
    EXPECT_EQ(std::memcmp(image->pixel(0, 0), reference.constScanLine(0), 4), 0);
    EXPECT_EQ(std::memcmp(image->pixel(5999, 5999), reference.constScanLine(59) + 59 * 4, 4), 0);
    if (!peak.measurable())
        GTEST_SKIP() << "peak memory cannot be reset here";
    EXPECT_LT(peak.growth(), 1.3 * 6000 * 6000 * 4);
}
