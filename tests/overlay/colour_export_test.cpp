// Exports and previews of photos with an embedded profile start from their sRGB pixels, which
// agree with an independent floating-point conversion of the photo.

#include "overlay/overlay_renderer.h"

#include "domain/adjust_engine.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "platform/fonts/app_fonts.h"
#include "support/colour_fixtures.h"
#include "support/every_setting.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QFile>

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace quilra {
namespace {

using namespace test;

QByteArray png(const PixelImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    toQImage(image).save(&buffer, "png");
    return out;
}

// Runs the one-pass JPEG export with every EXIF field disabled, a default crop, empty EXIF and
// notes and a default watermark, so the returned JPEG bytes depend only on `source` and `adjust`.
QByteArray exported(const QByteArray& source, const AdjustConfig& adjust)
{
    return OverlayRenderer::composeJpegNow(adjust, OverlayConfig{}.copyWith({.enabled = std::vector<ExifField>{}}),
                                           CropConfig{}, ExifData{}, QString(), source, std::nullopt, WatermarkConfig{});
}

// One test photo in three forms, so the tagged file can be checked against a reference conversion
// and against a decode that ignores its profile.
struct Tagged {
    const char* name;
    QByteArray file;
    QByteArray untagged; // the same file without its profile
    PixelImage truth; // the file's pixels as sRGB, converted in floating point
};

// Both photos start from one smooth sRGB picture, which is converted into the profile's numbers
// and then tagged with that profile. The JPEG's truth converts the pixels decoded from the
// untagged JPEG, not the original picture, so loss from quality-95 encoding is not counted against
// the decoder. The PNG is lossless, so its truth converts the numbers directly.
std::vector<Tagged> taggedPhotos()
{
    const PixelImage srgb = smoothPicture(320, 240);
    const QByteArray p3 = displayP3Profile(), adobe = adobeRgbProfile();
    const QByteArray p3Jpeg = encodeJpeg(srgbToProfile(srgb, p3), 95);
    const PixelImage adobeNumbers = srgbToProfile(srgb, adobe);
    return {
        {"Display P3 JPEG", withJpegIcc(p3Jpeg, p3, 2), p3Jpeg, profileToSrgb(decodedPicture(p3Jpeg), p3)},
        {"Adobe RGB PNG", withPngIcc(png(adobeNumbers), adobe), png(adobeNumbers), profileToSrgb(adobeNumbers, adobe)},
    };
}

TEST(ColourExport, ExportsAndPreviewsAgreeWithAFloatingPointConversion)
{
    registerAppFonts();
    // A config that changes only one tone setting, sitting between the default config and
    // everySetting() in the loop below.
    AdjustConfig toneOnly;
    toneOnly.curveMidtones = 0.3;
    for (const Tagged& photo : taggedPhotos()) {
        SCOPED_TRACE(photo.name);
        // The pictures the export and the preview start from are the floating-point sRGB...
        const PixelImage full = decodedPicture(photo.file);
        // The full decode must be within one level of the floating-point conversion on every
        // channel of every pixel.
        EXPECT_LE(maxChannelDifference(full, photo.truth), 1);
        const PixelImage reduced = decodeReduced(photo.file, 160).value();
        // The reference for the reduced decode is the truth shrunk by the same linear resize to
        // the reduced decode's exact size. Only the mean difference is bounded, because the two
        // resizes need not agree pixel for pixel.
        const PixelImage reducedTruth = resizeLinear(photo.truth, reduced.width(), reduced.height());
        EXPECT_LT(meanChannelDifference(reduced, reducedTruth), 1.0);
        // Control: the same file decoded without its profile must be more than 3 levels off on
        // average. This shows the checks above pass because the profile was applied, not because
        // the profile barely changes the numbers.
        EXPECT_GT(meanChannelDifference(resizeLinear(decodedPicture(photo.untagged), reduced.width(), reduced.height()),
                                        reducedTruth),
                  3.0);
        // ...and they go on as those pixels would, through the one-pass export too.
        for (const AdjustConfig& adjust : {AdjustConfig{}, toneOnly, everySetting()}) {
            SCOPED_TRACE("clarity " + std::to_string(adjust.clarity) + ", midtones "
                         + std::to_string(adjust.curveMidtones));
            // Byte equality: exporting the tagged file must give the same JPEG as exporting its
            // own decoded sRGB pixels as a profile-free PNG. Colour conversion therefore happens
            // once at decode, and no later step treats a tagged file differently.
            EXPECT_EQ(exported(photo.file, adjust), exported(png(full), adjust));
            // The same holds for the 160-pixel preview, fed the reduced decode re-encoded as PNG.
            EXPECT_EQ(AdjustEngine::previewJpeg(photo.file, adjust, 160),
                      AdjustEngine::previewJpeg(png(reduced), adjust, 160));
        }
    }
}

// libheif's numbers, unconverted, and the file's own profile.
std::pair<PixelImage, QByteArray> heifNumbers(const QByteArray& bytes)
{
    // The reference goes through libheif directly rather than the app's decoder. The context is
    // read without a copy, so `bytes` must stay alive until heif_context_free below.
    heif_context* context = heif_context_alloc();
    heif_context_read_from_memory_without_copy(context, bytes.constData(), std::size_t(bytes.size()), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    // The buffer is sized to the raw profile. A size of 0 leaves `icc` empty and skips the copy,
    // which the test then rejects.
    QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
    if (!icc.isEmpty())
        heif_image_handle_get_raw_color_profile(handle, icc.data());
    heif_image* image = nullptr;
    PixelImage numbers;
    // Decodes to interleaved 8-bit RGBA with no options. On failure `numbers` stays a null
    // PixelImage, which the caller asserts against.
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        == heif_error_Ok) {
        int stride = 0;
        // `stride` is the plane's bytes per row, which can be more than 4 × width. It is passed on
        // so rows are read at their true spacing.
        const std::uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        numbers = PixelImage::fromRgba(data, heif_image_get_width(image, heif_channel_interleaved),
                                       heif_image_get_height(image, heif_channel_interleaved), stride);
        heif_image_release(image);
    }
    // The handle and then the context are released on every path. The image was released only if
    // decoding succeeded.
    heif_image_handle_release(handle);
    heif_context_free(context);
    return {numbers, icc};
}

TEST(ColourExport, RealDisplayP3HeicExportsNearItsSrgbRendering)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    registerAppFonts();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray heic = file.readAll();
    // Both the raw pixels and a non-empty profile are required; without either there is nothing to
    // compare against.
    const auto [numbers, icc] = heifNumbers(heic);
    ASSERT_FALSE(numbers.isNull());
    ASSERT_FALSE(icc.isEmpty());
    // The truth is libheif's unconverted numbers taken through the file's own profile into sRGB.
    const PixelImage truth = profileToSrgb(numbers, icc);
    const PixelImage out = decodedPicture(exported(heic, AdjustConfig{}));
    // What an export of the unconverted numbers gave.
    const PixelImage unconverted = decodedPicture(exported(png(numbers), AdjustConfig{}));
    // Both are mean per-channel differences in levels. The printout also shows them as a
    // percentage of 255; for example, 1.5 levels is 0.59 %.
    const double now = meanChannelDifference(out, truth), before = meanChannelDifference(unconverted, truth);
    std::printf("IMG_5195.HEIC export against the lcms sRGB rendering: mean %.2f %% (%.2f levels) converted, "
                "%.2f %% (%.2f levels) unconverted\n",
                100 * now / 255, now, 100 * before / 255, before);
    // The converted export must be less than half as far from the truth as the unconverted one,
    // and under 1.5 levels on average.
    EXPECT_LT(now, before / 2);
    EXPECT_LT(now, 1.5);
}

} // namespace
} // namespace quilra
