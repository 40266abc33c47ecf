/*
 * Checks that resampling an RGBA8888 image directly gives exactly the pixels of resampling it
 * after conversion to premultiplied ARGB32. A seeded random photo is built once fully opaque and
 * once with scattered translucent pixels. Each case in a table of source rectangles and output
 * sizes is run on both images. The direct result must match the reference in format, size and
 * every pixel.
 */
#include "domain/canvas_resample.h"

#include <gtest/gtest.h>

#include <random>

using namespace quilra;

namespace {

// Builds a repeatable noisy image from the fixed seed 11: red rises with x, green with y, and blue
// is pure noise. When withAlpha is set, only pixels where x + y is a multiple of 7 get a random
// alpha, so most pixels stay opaque.
QImage rgbaPhoto(int width, int height, bool withAlpha)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(0, 255);
    QImage img(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Bytes go in memory order R, G, B, A, which is the Format_RGBA8888 layout. For
            // example, x = 10 gives red 50 plus up to 29 of noise.
            line[4 * x + 0] = uchar((x * 5 + any(rng) % 30) % 256);
            line[4 * x + 1] = uchar((y * 3 + any(rng) % 30) % 256);
            line[4 * x + 2] = uchar(any(rng));
            line[4 * x + 3] = withAlpha && (x + y) % 7 == 0 ? uchar(any(rng)) : 255;
        }
    }
    return img;
}

} // namespace

// A decoded photo is read without converting it first; the result must be exactly what the
// converted (premultiplied) photo gives, for reductions, enlargements, fractional
// rectangles, plain copies and the whole image, opaque or not.
TEST(CanvasResample, ReadingRgbaInPlaceMatchesTheConvertedImage)
{
    struct Case {
        const char* what;
        QRectF source;
        QSize size;
    };
    const Case cases[] = {
        {"whole image", QRectF(0, 0, 90, 60), QSize(90, 60)},
        {"integer crop copied", QRectF(10, 5, 40, 30), QSize(40, 30)},
        {"reduction", QRectF(0, 0, 90, 60), QSize(31, 20)},
        {"reduction of a fractional crop", QRectF(3.3, 7.6, 70.2, 41.9), QSize(25, 17)},
        {"enlargement", QRectF(20, 10, 12, 9), QSize(50, 41)},
        {"rectangle beyond the edge", QRectF(70, 50, 30, 20), QSize(15, 10)},
    };
    for (bool alpha : {false, true}) {
        const QImage photo = rgbaPhoto(90, 60, alpha);
        const QImage converted = photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (const Case& c : cases) {
            const QImage direct = resampleRect(photo, c.source, c.size);
            const QImage reference = resampleRect(converted, c.source, c.size);
            ASSERT_EQ(direct.format(), QImage::Format_ARGB32_Premultiplied) << c.what;
            ASSERT_EQ(direct.size(), c.size) << c.what;
            EXPECT_EQ(direct, reference) << c.what << (alpha ? " with alpha" : " opaque");
        }
    }
}
