#include "platform/codec/image_decode.h"

#include "platform/codec/jpeg_encode.h"

#include "codec_fixtures.h"
#include "support/crafted_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace quilra;
using namespace quilra::test;

namespace {

void invertRows(PixelImage& image, int begin, int end)
{
    for (int y = begin; y < end; ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 3; ++c)
                image.pixel(x, y)[c] = std::uint8_t(255 - image.pixel(x, y)[c]);
}

// Inverts the colour channels of the rows it is given and counts how often each was given.
struct Inverting {
    std::mutex mutex;
    std::vector<int> times;
    int bands = 0;

    RowWork work()
    {
        return [this](PixelImage& image, int begin, int end) {
            invertRows(image, begin, end);
            std::lock_guard lock(mutex);
            if (times.size() < std::size_t(end))
                times.resize(std::size_t(end));
            for (int y = begin; y < end; ++y)
                ++times[std::size_t(y)];
            ++bands;
        };
    }
};

PixelImage inverted(PixelImage image)
{
    invertRows(image, 0, image.height());
    return image;
}

} // namespace

// Work on the rows as they come must give what the same work on the finished image gives,
// whatever the format, orientation and reduction, and must see every row exactly once: the
// stored rows where no reduction is left after the DCT scale, the reduced ones otherwise.
TEST(DecodedRows, WorkOnEveryRowOnceGivesTheWorkOnTheDecodedImage)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        int maxEdge;
        int rows;
    };
    const PixelImage tall = blockPattern(600, 1300, 40); // about 3 bands of the decoder
    const Case cases[] = {
        {"jpeg upright", jpegWithOrientation(tall, 1), 0, 1300},
        {"jpeg upright, reduced", jpegWithOrientation(tall, 1), 500, 500},
        {"jpeg upright, reduced to a DCT scale", jpegWithOrientation(tall, 1), 650, 650},
        {"jpeg turned", jpegWithOrientation(tall, 6), 0, 1300},
        {"jpeg turned, reduced", jpegWithOrientation(tall, 6), 500, 231},
        {"jpeg mirrored", jpegWithOrientation(tall, 2), 1300, 1300},
        {"png turned, reduced", pngWithOrientation(blockPattern(90, 50, 8), 8), 40, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Inverting rows;
        const PixelImage worked = decodeReduced(k.bytes, k.maxEdge, rows.work()).value();
        EXPECT_EQ(worked, inverted(decodeReduced(k.bytes, k.maxEdge).value()));
        EXPECT_EQ(rows.times, std::vector<int>(std::size_t(k.rows), 1));
    }
}

TEST(DecodedRows, DamagedJpegThrowsAndNoPictureWorksOnNothing)
{
    QByteArray jpeg = jpegWithOrientation(blockPattern(300, 200, 20), 1);
    jpeg[jpeg.indexOf("\xFF\xDA") + 1] = '\x00'; // the start of scan is gone
    Inverting rows;
    EXPECT_THROW(decodeReduced(jpeg, 100, rows.work()), CodecError);

    Inverting none;
    EXPECT_FALSE(decodeReduced(QByteArray("not a picture"), 0, none.work()).has_value());
    EXPECT_EQ(none.bands, 0);
}

TEST(DecodedRows, WorkThatThrowsIsRethrownOnceNothingWorksOnThePicture)
{
    const QByteArray jpeg = encodeJpeg(blockPattern(600, 1300, 40), 90);
    for (int maxEdge : {0, 500}) {
        SCOPED_TRACE(maxEdge);
        EXPECT_THROW(decodeReduced(jpeg, maxEdge, [](PixelImage&, int begin, int end) {
            if (begin <= 200 && 200 < end)
                throw std::runtime_error("band failed");
        }),
                     std::runtime_error);
    }
}

TEST(DecodedRows, AStageThatFailsStopsTheDecodingOfTheRowsBelow)
{
    // Many bands of the decoder: a failure in the first must leave the last rows undecoded.
    const PixelImage tall = blockPattern(1024, 4096, 40);
    struct Case {
        const char* what;
        QByteArray jpeg;
    };
    const Case cases[] = {
        {"blocks turned into pixels on the kernel pool", encodeJpeg(tall, 90)},
        {"subsampled, row by row", jpegWithOrientation(tall, 1)},
        {"progressive", progressiveJpeg(tall)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelImage* picture = nullptr;
        std::optional<bool> lastRowDecoded;
        const StagesFor stages = [&](PixelImage& image, const SrgbConversion*) {
            picture = &image;
            // Transparent: the decoder writes opaque pixels.
            std::memset(image.row(image.height() - 1), 0, std::size_t(image.width()) * 4);
            PictureStages made;
            made.stages.push_back({64, 0, {}, [](int, int) { throw std::runtime_error("stage failed"); }});
            made.stop = [&] { lastRowDecoded = picture->pixel(0, picture->height() - 1)[3] != 0; };
            return made;
        };
        EXPECT_THROW(decodeJpegInStages(c.jpeg, stages, 64), std::runtime_error);
        ASSERT_TRUE(lastRowDecoded.has_value()) << "stopped before the picture went";
        EXPECT_FALSE(*lastRowDecoded);
    }
}
