#include "platform/codec/area_reduce.h"

#include "platform/codec/simd_dispatch.h"
#include "support/area_reference.h"
#include "support/colour_fixtures.h"
#include "support/override_scope.h"
#include "support/random_pixels.h"

#include <gtest/gtest.h>

#include <array>

namespace quilra {
namespace {

using Rgba = std::array<std::uint8_t, 4>;

PixelImage filled(int width, int height, Rgba colour)
{
    PixelImage image = PixelImage::uninitialized(width, height);
    for (std::size_t i = 0; i < image.byteCount(); ++i)
        image.data()[i] = colour[i % 4];
    return image;
}

PixelImage opaqueNoise(int width, int height, unsigned seed)
{
    PixelImage image = test::randomPixels(width, height, seed);
    for (std::size_t i = 3; i < image.byteCount(); i += 4)
        image.data()[i] = 255;
    return image;
}

Rgba at(const PixelImage& image, int x, int y)
{
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(AreaReduce, OneColourStaysExactlyThatColourAtAnySize)
{
    const struct {
        int sw, sh, w, h;
        Rgba colour;
    } cases[] = {
        {4032, 7, 512, 3, {255, 255, 255, 255}}, // the largest sums there are
        {3000, 2, 1, 1, {17, 200, 3, 255}},      {97, 61, 13, 7, {1, 2, 254, 255}},
        {1000, 3, 999, 2, {128, 64, 32, 255}}, // a reduction of under a pixel in a thousand
        {61, 97, 61, 40, {9, 99, 199, 90}}, // not opaque
        {140000, 1, 2, 1, {255, 255, 255, 255}}, // spans whose sums pass 2^32
        {1, 2000, 1, 3, {255, 254, 253, 255}}, // over 257 rows between a span's first and last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
        EXPECT_EQ(reduceByArea(filled(c.sw, c.sh, c.colour), c.w, c.h), filled(c.w, c.h, c.colour));
    }
}

TEST(AreaReduce, MatchesAPlainAreaAverageWithinALevel)
{
    const struct {
        int sw, sh, w, h;
    } cases[] = {
        {640, 480, 64, 48}, // by a whole factor
        {1000, 750, 384, 288}, // by 2.6
        {503, 311, 320, 198}, // by under 2, as after a DCT-scaled decode
        {512, 341, 320, 213}, // a cached x-large thumbnail to a tile
        {7, 300, 2, 9},        {140000, 2, 3, 1}, // by tens of thousands: spans of one weight between their ends
        {2, 30000, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h);
        const PixelImage source = opaqueNoise(c.sw, c.sh, unsigned(c.sw * 31 + c.h));
        EXPECT_LE(test::maxChannelDifference(reduceByArea(source, c.w, c.h), test::areaAveraged(source, c.w, c.h)), 1);
    }
}

TEST(AreaReduce, FinePatternsAverageToTheirMean)
{
    // One-pixel stripes and checks: a sampling reduction shows a colour of the pattern.
    PixelImage checks = PixelImage::uninitialized(600, 400);
    PixelImage stripes = PixelImage::uninitialized(600, 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            const std::uint8_t check = (x + y) % 2 ? 255 : 0, stripe = x % 2 ? 200 : 100;
            std::uint8_t* c = checks.pixel(x, y);
            std::uint8_t* s = stripes.pixel(x, y);
            c[0] = c[1] = c[2] = check;
            s[0] = s[1] = s[2] = stripe;
            c[3] = s[3] = 255;
        }
    }
    const struct {
        const char* name;
        const PixelImage& image;
        int w, h, low, high;
    } cases[] = {
        {"checks by 2", checks, 300, 200, 127, 128},
        {"checks by 7.5", checks, 80, 53, 120, 135},
        {"stripes by 4", stripes, 150, 100, 150, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelImage out = reduceByArea(c.image, c.w, c.h);
        ASSERT_EQ(out.width(), c.w);
        ASSERT_EQ(out.height(), c.h);
        for (std::size_t i = 0; i < out.byteCount(); i += 4) {
            ASSERT_GE(out.data()[i], c.low) << "pixel " << i / 4;
            ASSERT_LE(out.data()[i], c.high) << "pixel " << i / 4;
        }
    }
}

TEST(AreaReduce, TheColourOfTransparentPixelsCountsForNothing)
{
    // Opaque red beside transparent green, in checks: half as opaque, and red.
    PixelImage image = PixelImage::uninitialized(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba p = (x + y) % 2 ? Rgba{220, 20, 20, 255} : Rgba{0, 255, 0, 0};
            std::copy(p.begin(), p.end(), image.pixel(x, y));
        }
    }
    const PixelImage out = reduceByArea(image, 16, 16);
    EXPECT_EQ(at(out, 5, 5), (Rgba{220, 20, 20, 128}));
    EXPECT_EQ(at(out, 15, 0), (Rgba{220, 20, 20, 128}));

    // Where some pixels are transparent, as a plain area average weighted by alpha.
    const PixelImage noise = test::randomPixels(300, 200, 7);
    const PixelImage reduced = reduceByArea(noise, 70, 45);
    const PixelImage reference = test::areaAveraged(noise, 70, 45);
    int worst = 0;
    for (std::size_t i = 0; i < reduced.byteCount(); ++i)
        worst = std::max(worst, std::abs(int(reduced.data()[i]) - int(reference.data()[i])));
    EXPECT_LE(worst, 2);
}

TEST(AreaReduce, KeepsItsEdgesAndRepeatsPixelsOnAGrowingSide)
{
    // Two pixels wide to one: their mean; a row of 3 to 2: the middle split between them.
    PixelImage row = PixelImage::uninitialized(3, 1);
    const Rgba values[] = {{0, 0, 0, 255}, {90, 90, 90, 255}, {240, 240, 240, 255}};
    for (int x = 0; x < 3; ++x)
        std::copy(values[x].begin(), values[x].end(), row.pixel(x, 0));
    const PixelImage two = reduceByArea(row, 2, 1);
    EXPECT_EQ(at(two, 0, 0), (Rgba{30, 30, 30, 255}));
    EXPECT_EQ(at(two, 1, 0), (Rgba{190, 190, 190, 255}));
    const PixelImage wide = reduceByArea(row, 6, 2);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(at(wide, x, 1), values[x / 2]) << x;
    // Its own size: the same pixels, not copied.
    EXPECT_TRUE(reduceByArea(row, 3, 1).sharesDataWith(row));
}

TEST(AreaReduce, BandsOfRowsAndSeveralSizesAtOnceGiveTheSameResult)
{
    const PixelImage source = opaqueNoise(333, 222, 3);
    const AreaReduce reduce(333, 222, 100, 67);
    PixelImage banded = PixelImage::uninitialized(100, 67);
    for (int y = 0; y < 67; y += 10)
        reduce.rows(source, banded, y, std::min(67, y + 10));
    EXPECT_EQ(banded, reduceByArea(source, 100, 67));

    const std::vector<QSize> sizes = {{100, 67}, {200, 13}, {7, 222}};
    const std::vector<PixelImage> together = reduceByArea(source, sizes);
    ASSERT_EQ(together.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(together[i], reduceByArea(source, sizes[i].width(), sizes[i].height())) << i;
}

TEST(AreaReduce, BothCompilationsGiveTheSameBytes)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "this processor runs the baseline variants only";
    // Odd sizes, so that vector bodies and scalar tails both run; one picture partly see-through.
    const PixelImage pictures[] = {opaqueNoise(301, 203, 11), test::randomPixels(97, 61, 12)};
    for (const PixelImage& picture : pictures) {
        const std::vector<QSize> sizes = {{37, 25}, {150, 101}};
        const std::vector<PixelImage> fast = reduceByArea(picture, sizes);
        test::OverrideScope forced{&setSimdBaselineForced, true};
        EXPECT_EQ(reduceByArea(picture, sizes), fast);
    }
}

} // namespace
} // namespace quilra
