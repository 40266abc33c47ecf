#include "platform/codec/heif_decode.h"
#include "platform/codec/heif_decode_size.h"

#include "support/fixtures.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A phone HEIC keeps its photo as a grid of tiles whose canvas size sits in the grid
// item's data ('idat'): version, flags, rows - 1, columns - 1, width, height.
QByteArray withGridCanvas(QByteArray heic, quint16 width, quint16 height)
{
    const qsizetype idat = heic.indexOf("idat");
    EXPECT_GT(idat, 0);
    const qsizetype size = idat + 8;
    heic[size] = char(width >> 8);
    heic[size + 1] = char(width & 0xFF);
    heic[size + 2] = char(height >> 8);
    heic[size + 3] = char(height & 0xFF);
    return heic;
}

TEST(HeifBounds, TheGridCanvasCountsAgainstThePixelBudget)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    const QByteArray heic = readAll(path);
    const std::optional<QSize> canvas = heifDerivedCanvasSize(heic);
    ASSERT_TRUE(canvas.has_value());
    const PixelImage photo = decodeHeif(heic).value();
    EXPECT_EQ(canvas->width() * canvas->height(), photo.width() * photo.height());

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
    EXPECT_LT(clock.elapsed(), 500);
}

TEST(HeifBounds, DamagedBoxesGiveNoCanvasSize)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    const QByteArray heic = readAll(path);
    const qsizetype meta = heic.indexOf("meta");
    ASSERT_GT(meta, 0);
    for (qsizetype cut : {qsizetype(0), qsizetype(12), meta + 20, meta + 200, heic.indexOf("idat") + 6}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(heifDerivedCanvasSize(heic.left(cut)).has_value());
    }
    QByteArray hugeBox = heic;
    hugeBox[meta - 4] = char(0x7F); // a meta box longer than the file
    EXPECT_FALSE(heifDerivedCanvasSize(hugeBox).has_value());
}

} // namespace
