/*
 * Tests that a HEIF grid's canvas size is read from the file's boxes and checked against the pixel
 * budget before a decode. heifDerivedCanvasSize must agree with the real photo and give nothing
 * for cut or oversized boxes. decodeHeif must refuse a primary grid over the budget by its
 * declared size, within the time limit. With preferThumbnail set, a thumbnail grid over the budget
 * is passed over for the primary instead of failing the decode.
 */
#include "platform/codec/heif_decode.h"
#include "platform/codec/heif_decode_size.h"

#include "support/fixtures.h"
#include "support/heif_crafting.h"
#include "support/peak_memory.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

using test::withGridCanvas;
using test::withGridThumbnail;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable fixture gives an empty array, so the canvas and decode assertions below fail
    // rather than the test crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HeifBounds, TheGridCanvasCountsAgainstThePixelBudget)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    const QByteArray heic = readAll(path);
    const std::optional<QSize> canvas = heifDerivedCanvasSize(heic);
    ASSERT_TRUE(canvas.has_value());
    const PixelImage photo = decodeHeif(heic).value();
    // Only the pixel counts are compared, so a canvas and a photo whose sides are swapped still
    // match.
    EXPECT_EQ(canvas->width() * canvas->height(), photo.width() * photo.height());

    // The same photo with its grid canvas rewritten to 20000 × 20000, 400 million pixels; its
    // tiles are unchanged.
    const QByteArray hostile = withGridCanvas(heic, 20000, 20000);
    EXPECT_EQ(heifDerivedCanvasSize(hostile), QSize(20000, 20000));
    QElapsedTimer clock;
    clock.start();
    try {
        decodeHeif(hostile);
        ADD_FAILURE() << "decoded";
    } catch (const CodecError& e) {
        EXPECT_NE(std::string(e.what()).find("20000 × 20000"), std::string::npos) << e.what();
    }
    // The time bound shows that the refusal rests on the declared canvas alone.
    EXPECT_LT(clock.elapsed(), 500);
}

TEST(HeifBounds, DamagedBoxesGiveNoCanvasSize)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    const QByteArray heic = readAll(path);
    const qsizetype meta = heic.indexOf("meta");
    ASSERT_GT(meta, 0);
    // The cuts run from an empty file, through the meta box's header and contents, to two bytes
    // past the idat type.
    for (qsizetype cut : {qsizetype(0), qsizetype(12), meta + 20, meta + 200, heic.indexOf("idat") + 6}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(heifDerivedCanvasSize(heic.left(cut)).has_value());
    }
    QByteArray hugeBox = heic;
    // meta - 4 is the first byte of the meta box's 32-bit big-endian size, so 0x7F makes it at
    // least 0x7F000000 bytes.
    hugeBox[meta - 4] = char(0x7F); // a meta box longer than the file
    EXPECT_FALSE(heifDerivedCanvasSize(hugeBox).has_value());
}

TEST(HeifBounds, AThumbnailGridOverTheBudgetIsSkippedForThePrimary)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    const QByteArray heic = readAll(path);
    HeifDecodeOptions options;
    options.preferThumbnail = true;
    bool fromThumbnail = false;
    options.usedThumbnail = &fromThumbnail;

    // Within the budget the grid is the thumbnail, painted at the canvas it declares.
    const QByteArray fair = withGridThumbnail(heic, 1024, 1024);
    EXPECT_EQ(heifDerivedCanvasSize(fair, 0x2b), QSize(1024, 1024));
    const PixelImage thumbnail = decodeHeif(fair, options).value();
    EXPECT_TRUE(fromThumbnail);
    EXPECT_EQ(QSize(thumbnail.width(), thumbnail.height()), QSize(1024, 1024));

    const QByteArray hostile = withGridThumbnail(heic, 20000, 20000);
    const test::PeakMemory peak;
    QElapsedTimer clock;
    clock.start();
    // The thumbnail grid declares a canvas over the budget, so the decode falls back to the
    // primary instead of throwing; the peak-memory bound shows the large canvas was never
    // allocated.
    const PixelImage primary = decodeHeif(hostile, options).value();
    EXPECT_LT(clock.elapsed(), 2000);
    if (peak.measurable())
        EXPECT_LT(peak.growth(), 64LL << 20);
    EXPECT_FALSE(fromThumbnail);
    EXPECT_EQ(QSize(primary.width(), primary.height()), QSize(512, 512));
}

} // namespace
