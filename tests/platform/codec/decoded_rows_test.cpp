#include "platform/codec/image_decode.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quilra;
using namespace quilra::test;

namespace {

// Inverts the colour channels of the rows it hears of and records what it was told.
struct Inverting {
    std::vector<std::pair<int, int>> bands;
    int finished = 0;

    DecodedRows sink()
    {
        return {[this](PixelImage& image, int begin, int end) {
                    bands.emplace_back(begin, end);
                    for (int y = begin; y < end; ++y)
                        for (int x = 0; x < image.width(); ++x)
                            for (int c = 0; c < 3; ++c)
                                image.pixel(x, y)[c] = std::uint8_t(255 - image.pixel(x, y)[c]);
                },
                [this] { ++finished; }};
    }
};

PixelImage inverted(PixelImage image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = std::uint8_t(255 - image.pixel(x, y)[c]);
    return image;
}

} // namespace

// Work on the rows as they come must give what the same work on the finished image gives,
// whatever the format and orientation, and must see every stored row exactly once.
TEST(DecodedRows, EveryRowOnceInOrderThenFinish)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int storedHeight;
        bool inBands;
    };
    const PixelImage tall = blockPattern(600, 1300, 40); // about 3 bands of the decoder
    const Case cases[] = {
        {"jpeg upright", jpegWithOrientation(tall, 1), 1300, true},
        {"jpeg turned", jpegWithOrientation(tall, 6), 1300, true},
        {"jpeg mirrored", jpegWithOrientation(tall, 2), 1300, true},
        {"png turned", pngWithOrientation(blockPattern(90, 50, 8), 8), 90, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Inverting rows;
        const PixelImage heard = decode(k.bytes, rows.sink()).value();
        EXPECT_EQ(heard, inverted(decode(k.bytes).value()));
        EXPECT_EQ(rows.finished, 1);
        ASSERT_FALSE(rows.bands.empty());
        EXPECT_EQ(rows.bands.size() > 1, k.inBands);
        int next = 0;
        for (const auto& [begin, end] : rows.bands) {
            EXPECT_EQ(begin, next);
            EXPECT_LT(begin, end);
            next = end;
        }
        EXPECT_EQ(next, k.storedHeight);
    }
}

TEST(DecodedRows, DamagedJpegFinishesBeforeItThrows)
{
    QByteArray jpeg = jpegWithOrientation(blockPattern(300, 200, 20), 1);
    jpeg[jpeg.indexOf("\xFF\xDA") + 1] = '\x00'; // the start of scan is gone
    Inverting rows;
    EXPECT_THROW(decode(jpeg, rows.sink()), CodecError);
    EXPECT_EQ(rows.finished, 1);

    Inverting none;
    EXPECT_FALSE(decode(QByteArray("not a picture"), none.sink()).has_value());
    EXPECT_EQ(none.finished, 0);
}
