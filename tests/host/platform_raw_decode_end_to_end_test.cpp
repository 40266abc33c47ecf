/*
 * Checks the whole route from the App-side PlatformRawDecode calls to the host's RawImageDecoder
 * channel. The fixture registers the decoder on one Messenger and installs that same messenger as
 * PlatformRawDecode's messenger. Each test awaits the asynchronous answers: optional PNG bytes for
 * decodes, and a tag map for EXIF reads.
 */
#include "raw_image_decoder.h"

#include "data/platform_raw_decode.h"
#include "platform/channel/messenger.h"
#include "support/await.h"
#include "support/dng_builder.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quilra::test {
namespace {

// The App's caller talking to the host's decoder over one messenger, as in the application.
class PlatformRawDecodeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { RawImageDecoder::register_(messenger); }

    Messenger messenger;
    // The messenger is declared before this member, so it is built first and still exists when its
    // address is handed to setMessenger; it is destroyed after this scope.
    test::OverrideScope<Messenger*> installedMessenger{&PlatformRawDecode::setMessenger, &messenger};
    TempDir dir;
};

TEST_F(PlatformRawDecodeEndToEnd, TheAppReceivesPngBytesForAGeneratedDng)
{
    const QString path = dir.write(QStringLiteral("a.dng"), buildDng());
    // The third argument picks the order. True gives the 160x120 embedded preview and false the
    // 320x240 mosaic, both already under the limit of 720.
    const std::optional<QByteArray> fast = await(PlatformRawDecode::decodeToPng(path, 720, true));
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(QImage::fromData(*fast, "PNG").size(), QSize(160, 120));
    const std::optional<QByteArray> full = await(PlatformRawDecode::decodeToPng(path, 720, false));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(QImage::fromData(*full, "PNG").size(), QSize(320, 240));

    EXPECT_EQ(await(PlatformRawDecode::readExifTags(path)).value(QStringLiteral("EXIF FNumber")), QStringLiteral("1.8"));

    const QString missing = dir.file(QStringLiteral("missing.nef"));
    // A missing file comes back as an empty optional from a decode and as an empty map from an
    // EXIF read.
    EXPECT_FALSE(await(PlatformRawDecode::decodeToPng(missing, 720, true)).has_value());
    EXPECT_TRUE(await(PlatformRawDecode::readExifTags(missing)).isEmpty());
}

TEST_F(PlatformRawDecodeEndToEnd, TheAppReceivesTheExifMapOfARawFile)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("metadata-only/Nikon.nef"));
    const QMap<QString, QString> tags = await(PlatformRawDecode::readExifTags(path));
    EXPECT_EQ(tags.value(QStringLiteral("Image Make")), QStringLiteral("NIKON CORPORATION"));
    EXPECT_EQ(tags.value(QStringLiteral("EXIF ExposureTime")), QStringLiteral("0.05"));
}

} // namespace
} // namespace quilra::test
