/*
 * Tests the pixel kernels: PixelImage sharing and the QImage bridge, linear resize, the 3 × 3
 * convolution and the Gaussian blur. Most checks trace exact expected values, including where sums
 * are clamped to 0…255 and truncated. They also check that flat images stay flat under kernels
 * summing to one, and how each kernel reads past the border. LinearResize is checked band by band,
 * so that its rows can be made as soon as their source rows are there.
 */
#include "platform/codec/convolution.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"

#include "codec_fixtures.h"
#include "support/colour_fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace quilra;
using namespace quilra::test;

namespace {

// Every pixel gets value in red, green and blue and alpha in its fourth byte.
PixelImage flat(int width, int height, std::uint8_t value, std::uint8_t alpha = 255)
{
    PixelImage img(width, height);
    for (std::size_t i = 0; i < img.byteCount(); i += 4) {
        img.data()[i] = img.data()[i + 1] = img.data()[i + 2] = value;
        img.data()[i + 3] = alpha;
    }
    return img;
}

// One-row grey image from values.
PixelImage greyRow(const std::vector<int>& values)
{
    PixelImage img(int(values.size()), 1);
    for (std::size_t x = 0; x < values.size(); ++x) {
        std::uint8_t* p = img.pixel(int(x), 0);
        p[0] = p[1] = p[2] = std::uint8_t(values[x]);
        p[3] = 255;
    }
    return img;
}

std::vector<int> reds(const PixelImage& img)
{
    std::vector<int> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.pixel(x, y)[0]);
    return out;
}

// A 3 × 3 kernel with corners 0; its weights sum to centre + 4 × edge.
std::array<double, 9> cross(double centre, double edge)
{
    return {0, edge, 0, edge, centre, edge, 0, edge, 0};
}

} // namespace

TEST(PixelImage, CopiesShareUntilWrittenAndBridgeToQImage)
{
    PixelImage a = blockPattern(6, 4, 2);
    PixelImage b = a;
    EXPECT_TRUE(b.sharesDataWith(a));
    // Writing through b's pixel() detaches b from a, leaving a's pixels unchanged.
    b.pixel(0, 0)[0] = 1;
    EXPECT_FALSE(b.sharesDataWith(a));
    EXPECT_NE(a.pixel(0, 0)[0], 1);

    QImage q = toQImage(a);
    // The bridge wraps a's buffer rather than copying it.
    EXPECT_EQ(q.constBits(), a.constData());
    a = PixelImage(); // the QImage keeps the pixels alive
    EXPECT_EQ(fromQImage(q), blockPattern(6, 4, 2));

    QImage premultiplied(2, 1, QImage::Format_ARGB32_Premultiplied);
    premultiplied.setPixel(0, 0, qRgba(50, 25, 0, 128));
    premultiplied.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const PixelImage unpremultiplied = fromQImage(premultiplied);
    // The stored 50 at alpha 128 unpremultiplies to 50 × 255 / 128 = 99.6, read back as 100.
    EXPECT_EQ(unpremultiplied.pixel(0, 0)[0], 100);
    EXPECT_EQ(unpremultiplied.pixel(0, 0)[3], 128);
}

TEST(ResizeLinear, SamplesWithoutHalfPixelOffsetAndTruncates)
{
    // 3 → 2 samples at 0 and 1.5: 0, and (101 + 200) / 2 = 150.5 truncated to 150.
    EXPECT_EQ(reds(resizeLinear(greyRow({0, 101, 200}), 2, 1)), (std::vector<int>{0, 150}));
    // 2 → 5: positions 0, 0.4, 0.8, 1.2, 1.6; the right neighbour stops at the last pixel.
    EXPECT_EQ(reds(resizeLinear(greyRow({10, 60}), 5, 1)), (std::vector<int>{10, 30, 50, 60, 60}));
    // Vertical blend in a column, alpha too.
    PixelImage column(1, 2);
    column.pixel(0, 0)[0] = 0;
    column.pixel(0, 0)[3] = 0;
    column.pixel(0, 1)[0] = 255;
    column.pixel(0, 1)[3] = 255;
    const PixelImage tall = resizeLinear(column, 1, 4);
    // 2 → 4 samples at 0, 0.5, 1 and 1.5: 0, 127.5 truncated to 127, then 255 twice, the lower
    // neighbour stopping at the last row.
    EXPECT_EQ(reds(tall), (std::vector<int>{0, 127, 255, 255}));
    EXPECT_EQ(tall.pixel(0, 1)[3], 127);

    const PixelImage same = resizeLinear(column, 1, 2);
    EXPECT_EQ(same, column);
    // A resize to the same size still gives a fresh copy, not a shared one.
    EXPECT_FALSE(same.sharesDataWith(column));
}

TEST(ResizeLinear, FlatStaysFlat)
{
    for (int v : {0, 1, 77, 128, 254, 255}) {
        const PixelImage img = flat(37, 23, std::uint8_t(v), std::uint8_t(255 - v));
        for (QSize to : {QSize(11, 7), QSize(100, 3), QSize(36, 23), QSize(1, 1)})
            EXPECT_EQ(resizeLinear(img, to.width(), to.height()), flat(to.width(), to.height(), std::uint8_t(v), std::uint8_t(255 - v)));
    }
}

// A band of the result may be made as soon as the source rows it samples are there: every
// row counted ready samples only rows below `sourceRows`, and the next one does not. The
// bands, made in any order, give the one-call resize.
TEST(ResizeLinear, RowsReadyFromTheSourceRowsSoFar)
{
    struct Case {
        int sourceHeight, height;
    };
    for (const Case& k : {Case{1300, 500}, Case{1500, 1067}, Case{7, 7}, Case{9, 3}, Case{3, 9}, Case{1, 4}}) {
        SCOPED_TRACE(std::to_string(k.sourceHeight) + " to " + std::to_string(k.height));
        const LinearResize resize(5, k.sourceHeight, 3, k.height);
        const double fy = double(k.sourceHeight) / k.height;
        // The lowest source row that output row y samples: the row below int(y × fy), clamped to
        // the last row. For 1300 → 500, fy = 2.6 and row 0 samples rows 0 and 1, so it is ready
        // once 2 source rows are there.
        const auto lastSampled = [&](int y) { return std::min(std::min(int(y * fy), k.sourceHeight - 1) + 1, k.sourceHeight - 1); };
        for (int rows = 0; rows <= k.sourceHeight; ++rows) {
            const int ready = resize.rowsReadyFrom(rows);
            ASSERT_LE(ready, k.height);
            if (ready > 0)
                EXPECT_LT(lastSampled(ready - 1), rows) << rows;
            if (ready < k.height)
                EXPECT_GE(lastSampled(ready), rows) << rows;
        }
        // Once every source row is there, every output row is ready.
        EXPECT_EQ(resize.rowsReadyFrom(k.sourceHeight), k.height);
    }
    const PixelImage source = blockPattern(31, 29, 3);
    const LinearResize resize(31, 29, 12, 17);
    PixelImage out = PixelImage::uninitialized(12, 17);
    // The later band is made first, to show that bands do not depend on their order.
    resize.rows(source, out, 9, 17);
    resize.rows(source, out, 0, 9);
    EXPECT_EQ(out, resizeLinear(source, 12, 17));
}

TEST(ResizeLinear, ReducedSizeRule)
{
    struct Case {
        QSize from;
        int maxEdge;
        QSize to;
    };
    // The longer side becomes maxEdge and the other is rounded: 6000 × 4000 gives 1066.67, so
    // 1067, and 1000 × 999 gives 479.5, so 480. Sizes within the limit, and a limit of 0, are
    // kept.
    const Case cases[] = {
        {{4000, 3000}, 1600, {1600, 1200}}, {{3000, 4000}, 1600, {1200, 1600}}, {{1600, 900}, 1600, {1600, 900}},
        {{10000, 1}, 1600, {1600, 1}},      {{6000, 4000}, 1600, {1600, 1067}}, {{480, 320}, 480, {480, 320}},
        {{1000, 999}, 480, {480, 480}},     {{5, 3}, 0, {5, 3}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(reducedSize(k.from, k.maxEdge), k.to) << k.from.width() << "x" << k.from.height();
}

TEST(Convolve3x3, KernelsSummingToOneLeaveFlatAreasExactly)
{
    for (int v = 0; v <= 255; v += 3) {
        const PixelImage img = flat(9, 5, std::uint8_t(v), std::uint8_t(v / 2));
        for (double a : {0.01, 0.13, 0.5, 0.77, 1.0}) {
            // Both kernels sum to 1: 1 + 2.4a − 4 × 0.6a and 1 + 4a − 4a.
            EXPECT_EQ(convolve3x3(img, cross(1 + 2.4 * a, -0.6 * a)), img) << v << " " << a;
            EXPECT_EQ(convolve3x3(img, cross(1 + 4 * a, -a)), img) << v << " " << a;
        }
    }
}

TEST(Convolve3x3, EdgesRepeatAndSumsClampAndTruncate)
{
    // Negative texture at full strength on a flat 100: weights sum to 1.55.
    const double n = 0.1375;
    const std::array<double, 9> soft = {n, n, n, n, 0.45, n, n, n, n};
    // A flat 100 weighted by 1.55 gives 155; a flat 200 gives 310, clamped to 255.
    EXPECT_EQ(convolve3x3(flat(4, 3, 100), soft), flat(4, 3, 155));
    EXPECT_EQ(convolve3x3(flat(4, 3, 200), soft), flat(4, 3, 255));

    // A lone bright pixel in the corner: beyond the border the edge pixel repeats.
    PixelImage img = flat(3, 3, 0, 9);
    img.pixel(0, 0)[0] = 100;
    const double e = 1.0 / 16;
    const std::array<double, 9> box = {e, e, e, e, 0.5, e, e, e, e};
    const PixelImage out = convolve3x3(img, box);
    // Corner: four taps read it, 100 × 11/16 = 68.75; its side and diagonal neighbours
    // 100 × 2/16 and 100 × 1/16; all truncated.
    EXPECT_EQ(reds(out), (std::vector<int>{68, 12, 0, 12, 6, 0, 0, 0, 0}));
    // Alpha is flat at 9 and the box sums to 1, so it stays 9.
    EXPECT_EQ(out.pixel(1, 1)[3], 9);
    // 1/3 of 100 is 33.33…: truncated.
    const std::array<double, 9> third = {0, 0, 0, 1.0 / 3, 1.0 / 3, 1.0 / 3, 0, 0, 0};
    EXPECT_EQ(reds(convolve3x3(greyRow({0, 100, 0}), third)), (std::vector<int>{33, 33, 33}));
    // With cross(5, −1) the centre gives 1000, clamped to 255; each side pixel gives −200, clamped
    // to 0, its out-of-row neighbours repeating its own 0.
    EXPECT_EQ(reds(convolve3x3(greyRow({0, 200, 0}), cross(5, -1))), (std::vector<int>{0, 255, 0}));
}

TEST(GaussianBlur, FlatStaysFlatForEveryRadius)
{
    for (int radius : {1, 2, 3, 5}) {
        for (int v = 0; v <= 255; v += 5) {
            const PixelImage img = flat(11, 8, std::uint8_t(v), std::uint8_t(255 - v));
            EXPECT_EQ(gaussianBlur(img, radius), img) << radius << " " << v;
        }
    }
}

TEST(GaussianBlur, MirrorsAtTheEdgesAndBlursAlpha)
{
    // Radius 1: σ = 2/3, weights e^(-1.125) : 1 : e^(-1.125) = 0.1968, 0.6063, 0.1968.
    // Left edge: position -1 reads 1; right edge: position n reads n - 1.
    const PixelImage row = greyRow({200, 0, 0, 0, 0, 100});
    // Pixel 0: 200 × 0.6063 = 121.3; pixel 1: 200 × 0.1968 = 39.4; pixel 4: 100 × 0.1968 = 19.7;
    // pixel 5: 100 × (0.6063 + 0.1968) = 80.3; each truncated.
    EXPECT_EQ(reds(gaussianBlur(row, 1)), (std::vector<int>{121, 39, 0, 0, 19, 80}));
    PixelImage alpha = flat(3, 1, 10, 0);
    alpha.pixel(1, 0)[3] = 200;
    const PixelImage blurred = gaussianBlur(alpha, 1);
    // Alpha of the side pixels: the left reads 200 from both taps, the right from one.
    EXPECT_EQ(blurred.pixel(0, 0)[3], 78); // 200 × 2 × 0.1968: -1 mirrors onto 1
    EXPECT_EQ(blurred.pixel(2, 0)[3], 39); // position 3 mirrors onto 2
}

TEST(GaussianBlur, RowsThenColumnsMatchAReferenceWithinOneLevel)
{
    std::mt19937 rng(7);
    PixelImage img(23, 17);
    for (std::size_t i = 0; i < img.byteCount(); ++i)
        img.data()[i] = std::uint8_t(rng() & 255);
    // The reference blurs rows, then columns, with normalised weights and σ = 2r / 3, truncating
    // after each pass.
    for (int radius : {2, 3}) {
        const double sigma = 2.0 * radius / 3;
        std::vector<double> w;
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += w.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
        // Mirrors without repeating the edge: −1 reads 1 and n reads n − 1.
        const auto mirror = [](int p, int n) { return p < 0 ? -p : p >= n ? 2 * n - p - 1 : p; };
        PixelImage mid(23, 17), ref(23, 17);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                for (int c = 0; c < 4; ++c) {
                    double s = 0;
                    for (int i = -radius; i <= radius; ++i)
                        s += w[i + radius] / sum * img.pixel(mirror(x + i, 23), y)[c];
                    mid.pixel(x, y)[c] = std::uint8_t(s);
                }
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                for (int c = 0; c < 4; ++c) {
                    double s = 0;
                    for (int i = -radius; i <= radius; ++i)
                        s += w[i + radius] / sum * mid.pixel(x, mirror(y + i, 17))[c];
                    ref.pixel(x, y)[c] = std::uint8_t(s);
                }
        // The blur may differ from this reference by one level in any channel.
        EXPECT_LE(maxChannelDifference(gaussianBlur(img, radius), ref), 1) << radius;
    }
}
