#include "raw_decode_channel.h"

#include "support/dng_builder.h"
#include "support/temp_dir.h"

namespace quilra::test {
namespace {

QByteArray longEntry(quint16 tag, quint32 value)
{
    QByteArray entry(12, '\0');
    entry[0] = char(tag & 0xFF);
    entry[1] = char(tag >> 8);
    entry[2] = 4; // LONG
    entry[4] = 1; // one value
    for (int i = 0; i < 4; ++i)
        entry[8 + i] = char((value >> (8 * i)) & 0xFF);
    return entry;
}

// A DNG whose mosaic claims 40000 × 30000 pixels: LibRaw opens it but refuses to unpack
// a mosaic that large, while its embedded preview is fine.
QByteArray dngWithUnrenderableMosaic()
{
    QByteArray dng = buildDng();
    const QByteArray width = longEntry(256, 320), height = longEntry(257, 240);
    EXPECT_EQ(dng.count(width), 1);
    EXPECT_EQ(dng.count(height), 1);
    dng.replace(width, longEntry(256, 40000));
    dng.replace(height, longEntry(257, 30000));
    return dng;
}

class RawDecodeAttemptsTest : public RawDecodeChannelTest {
protected:
    TempDir dir;
};

TEST_F(RawDecodeAttemptsTest, AMosaicThatCannotBeRenderedFallsBackToThePreviewInBothOrders)
{
    const QString path = dir.write(QStringLiteral("big.dng"), dngWithUnrenderableMosaic());
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "full");
        EXPECT_EQ(decode(ValueMap{{"path", path}, {"fast", fast}}).size(), QSize(160, 120));
    }
}

} // namespace
} // namespace quilra::test
