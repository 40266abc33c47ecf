// Decoded pictures come out in sRGB whatever profile their file embeds, and pictures in
// sRGB, untagged or with an unusable profile decode exactly as before.

#include "codec_fixtures.h"

#include "platform/codec/colour_profile.h"
#include "platform/codec/colour_profile_read.h"
#include "platform/codec/colour_shaper.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/resize.h"
#include "platform/codec/simd_dispatch.h"
#include "support/colour_files.h"
#include "support/colour_fixtures.h"
#include "support/fixtures.h"
#include "support/tiff_builder.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quilra {
namespace {

using namespace test;

// The shared picture size for most tests here; the reduced, CMYK and HEIF thumbnail tests set
// their own sizes so that their row counts and shapes come out as they need.
constexpr int width = 96;
constexpr int height = 64;

// One way of writing a picture's 8-bit numbers to a file, tagged with `icc` or untagged when `icc`
// is empty. `lossless` says whether the untagged file decodes back to exactly the numbers given,
// which decides where the test takes its reference from.
struct Container {
    const char* name;
    std::function<QByteArray(const PixelImage& numbers, const QByteArray& icc)> write;
    bool lossless;
};

// Built once, on the first call, as a function-local static and then reused. The JPEG entries are
// written at quality 100 and split their profile into one chunk or three, so that joining the
// chunks is exercised for every profile.
const std::vector<Container>& containers()
{
    static const std::vector<Container> all = {
        {"JPEG, one chunk",
         [](const PixelImage& n, const QByteArray& icc) { return withJpegIcc(encodeJpeg(n, 100), icc, 1); }, false},
        {"JPEG, three chunks",
         [](const PixelImage& n, const QByteArray& icc) { return withJpegIcc(encodeJpeg(n, 100), icc, 3); }, false},
        {"PNG", [](const PixelImage& n, const QByteArray& icc) { return withPngIcc(encodeWithQt(n, "png"), icc); }, true},
        {"WebP", [](const PixelImage& n, const QByteArray& icc) { return webpWithIcc(n, icc); }, true},
        {"TIFF", [](const PixelImage& n, const QByteArray& icc) { return tiffWithIcc(n, icc); }, true},
    };
    return all;
}

struct NamedProfile {
    const char* name;
    QByteArray icc;
};

// For each wide-gamut profile, an sRGB picture is re-expressed in that profile's numbers and
// written both untagged and tagged. The tagged decode must land within 1 of Little CMS's
// floating-point conversion of the same numbers.
TEST(ColourDecode, EveryFormatDecodesAWideGamutPictureToItsSrgbColours)
{
    const PixelImage srgb = smoothPicture(width, height);
    for (const NamedProfile& profile :
         {NamedProfile{"Display P3", displayP3Profile()}, NamedProfile{"Adobe RGB", adobeRgbProfile()}}) {
        const PixelImage numbers = srgbToProfile(srgb, profile.icc);
        // If the profile moved no channel by more than 10, a decoder that ignored it would still
        // pass the checks below, so the test stops here.
        ASSERT_GT(maxChannelDifference(numbers, srgb), 10) << "the profile changes nothing";
        for (const Container& container : containers()) {
            SCOPED_TRACE(std::string(profile.name) + " in " + container.name);
            const QByteArray untagged = container.write(numbers, QByteArray());
            const QByteArray tagged = container.write(numbers, profile.icc);
            // The same numbers a decoder gives untagged, converted in floating point.
            const PixelImage truth = profileToSrgb(container.lossless ? numbers : decodedPicture(untagged), profile.icc);
            const PixelImage got = decodedPicture(tagged);
            // A bound of 1 leaves room only for rounding between the decoder's 8-bit path and the
            // floating-point truth.
            EXPECT_LE(maxChannelDifference(got, truth), 1);
            // Within what the wider gamut's 8-bit numbers keep of the picture (and a JPEG's
            // rounding, which the gamut's stretch takes further in places).
            if (container.lossless)
                EXPECT_LE(maxChannelDifference(got, srgb), 3);
            // The mean bound still applies to JPEG, where the maximum against the original is
            // skipped: a few stray pixels may be far off, but on average the picture must stay
            // within 1.0.
            EXPECT_LT(meanChannelDifference(got, srgb), container.lossless ? 0.5 : 1.0);
        }
    }
}

// The reference for the reduced decode is the same `decodeReduced(…, 300)` call on an untagged
// sRGB JPEG of the original picture. Both go through the same reduction, so only the colours can
// differ.
TEST(ColourDecode, ReducedDecodesAndBandedWorkSeeSrgbToo)
{
    const PixelImage srgb = smoothPicture(1024, 768);
    const QByteArray icc = displayP3Profile();
    // The profile is split into two chunks here.
    const QByteArray jpeg = withJpegIcc(encodeJpeg(srgbToProfile(srgb, icc), 100), icc, 2);
    const PixelImage reducedTruth = decodeReduced(encodeJpeg(srgb, 100), 300).value();
    EXPECT_LT(meanChannelDifference(decodeReduced(jpeg, 300).value(), reducedTruth), 1.0);

    // The counter is atomic so that additions from concurrent callbacks would not be lost.
    std::atomic<int> rows{0};
    // With 0, the expectations below treat the decode as full size: the bands' row spans must sum
    // to exactly the 768 rows and the result must equal the plain decode. The callback changes no
    // pixels.
    const PixelImage banded = decodeReduced(jpeg, 0, [&](PixelImage&, int begin, int end) {
                                  rows += end - begin;
                              }).value();
    EXPECT_EQ(rows.load(), 768);
    EXPECT_EQ(banded, decodedPicture(jpeg));
    EXPECT_LT(meanChannelDifference(banded, srgb), 1.0);

    // A stage builder that returns empty `PictureStages` leaves only the decode itself. The staged
    // path must therefore give the same converted bytes as `decodedPicture`; 64 is passed as the
    // third argument.
    const PixelImage staged = decodeJpegInStages(
        jpeg, [](PixelImage&, const SrgbConversion*) { return PictureStages{}; }, 64);
    EXPECT_EQ(staged, decodedPicture(jpeg));
}

// A JPEG stated with another profile than its own: every form that must decode as untagged.
TEST(ColourDecode, SrgbAndUnusableProfilesDecodeByteForByteAsUntagged)
{
    // The JPEG holds Display P3 numbers but is stated with other profiles. Each case below must
    // decode exactly as the untagged JPEG does.
    const PixelImage numbers = srgbToProfile(smoothPicture(width, height), displayP3Profile());
    const QByteArray jpeg = encodeJpeg(numbers, 95);
    const QByteArray p3 = displayP3Profile();
    // The first 128 bytes, which form the ICC header, stay intact. Every later byte becomes `i *
    // 37` cut to a char (for i = 128, 4736 cuts to 128), so the header still parses while the tag
    // table and tag data are nonsense.
    QByteArray garbage = p3;
    for (qsizetype i = 128; i < garbage.size(); ++i)
        garbage[i] = char(i * 37);
    // 5 << 20 is 5,242,880 zero bytes, which puts the profile over the reader's cap. The case
    // below spreads it over 90 chunks, about 58,300 bytes each, because a JPEG segment's length
    // field cannot exceed 65,535.
    const QByteArray oversized = p3 + QByteArray(5 << 20, '\0');
    // The header's class and colour space are four bytes each, at 12 and 16.
    const auto withHeaderWord = [&p3](qsizetype at) {
        QByteArray profile = p3;
        profile.replace(at, 4, QByteArray("\xD2\x47\x42\x20", 4));
        return profile;
    };
    // In the `withJpegIccChunks` cases the third argument is the stated chunk count and the list
    // gives the chunk numbers written, in order. For example, count 3 with {1, 3} leaves chunk 2
    // out, and the nested call writes chunks 2 and 3 of three next to chunk 1 of two.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"lcms sRGB", withJpegIcc(jpeg, srgbProfile())},
        {"version 2 sRGB with tables", withJpegIcc(jpeg, tabulatedSrgbProfile(), 2)},
        {"truncated profile", withJpegIcc(jpeg, p3.left(p3.size() / 2))},
        {"damaged tags", withJpegIcc(jpeg, garbage)},
        {"profile over the cap", withJpegIcc(jpeg, oversized, 90)},
        {"grey profile on colour", withJpegIcc(jpeg, greyProfile())},
        {"CMYK profile on RGB", withJpegIcc(jpeg, cmykProfile())},
        {"an unknown profile class", withJpegIcc(jpeg, withHeaderWord(12))},
        {"an unknown colour space", withJpegIcc(jpeg, withHeaderWord(16))},
        {"a chunk missing", withJpegIccChunks(jpeg, p3, 3, {1, 3})},
        {"a chunk repeated", withJpegIccChunks(jpeg, p3, 2, {1, 1, 2})},
        {"a chunk repeated out of order", withJpegIccChunks(jpeg, p3, 3, {3, 1, 2, 1})},
        {"a chunk numbered past the count", withJpegIccChunks(jpeg, p3, 2, {1, 2, 3})},
        {"a chunk numbered 0", withJpegIccChunks(jpeg, p3, 2, {0, 1, 2})},
        {"chunks that count differently", withJpegIccChunks(withJpegIccChunks(jpeg, p3, 3, {2, 3}), p3, 2, {1})},
        {"no profile bytes", withJpegIccChunks(jpeg, QByteArray(), 1, {1})},
    };
    // The untagged JPEG is decoded once and serves as the reference for every case, at full size
    // and at 40.
    const PixelImage untagged = decodedPicture(jpeg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodedPicture(c.file), untagged);
        // The reduced path reads the profile as well, so each unusable profile must be ignored
        // there too.
        EXPECT_EQ(decodeReduced(c.file, 40).value(), decodeReduced(jpeg, 40).value());
    }
    // PNG and TIFF are lossless, so an sRGB profile, a damaged one or a grey one on colour pixels
    // must give back exactly the numbers written.
    EXPECT_EQ(decodedPicture(withPngIcc(encodeWithQt(numbers, "png"), srgbProfile())), numbers);
    EXPECT_EQ(decodedPicture(withPngIcc(encodeWithQt(numbers, "png"), garbage)), numbers);
    EXPECT_EQ(decodedPicture(tiffWithIcc(numbers, greyProfile())), numbers);
}

TEST(ColourDecode, JpegProfileChunksArePutTogetherByTheirNumbers)
{
    const PixelImage numbers = srgbToProfile(smoothPicture(width, height), displayP3Profile());
    const QByteArray jpeg = encodeJpeg(numbers, 95);
    const QByteArray p3 = displayP3Profile();
    const PixelImage inOrder = decodedPicture(withJpegIccChunks(jpeg, p3, 7, {1, 2, 3, 4, 5, 6, 7}));
    // The in-order profile must change the picture by more than 10. Otherwise a shuffled order
    // that was joined wrongly and then rejected would decode as untagged and still match.
    ASSERT_GT(maxChannelDifference(inOrder, decodedPicture(jpeg)), 10);
    // The orders are reversed, shuffled, and the first two swapped. Each must give the in-order
    // result byte for byte, so the chunks are placed by their numbers and not by where they sit in
    // the file.
    for (const std::vector<int>& order : {std::vector<int>{7, 6, 5, 4, 3, 2, 1}, std::vector<int>{3, 1, 7, 2, 6, 4, 5},
                                          std::vector<int>{2, 1, 3, 4, 5, 6, 7}}) {
        SCOPED_TRACE(::testing::PrintToString(order));
        EXPECT_EQ(decodedPicture(withJpegIccChunks(jpeg, p3, 7, order)), inOrder);
    }
}

TEST(ColourDecode, ProfilesWhoseCurvesRunOffTheScaleStillDecode)
{
    // A negative gamma runs to infinity at black, which a table of the curve must not take in.
    const PixelImage numbers = smoothPicture(width, height);
    // Only the size of the result is checked: the decode must finish and give a picture, whatever
    // colours come out.
    for (const double gamma : {-1.0, -2.4}) {
        SCOPED_TRACE(gamma);
        const PixelImage got = decodedPicture(withJpegIcc(encodeJpeg(numbers, 95), gammaProfile(gamma)));
        EXPECT_EQ(got.width(), width);
        EXPECT_EQ(got.height(), height);
    }
}

TEST(ColourDecode, SrgbIsRecognisedByItsColorantsAndCurvesOnly)
{
    // The two sRGB profiles are built in different ways, one by Little CMS and one as a version 2
    // profile with tables, yet both must be recognised. The 200 bytes of 'x' are no profile at all
    // and must simply read as false.
    EXPECT_TRUE(isSrgbProfile(srgbProfile()));
    EXPECT_TRUE(isSrgbProfile(tabulatedSrgbProfile()));
    EXPECT_FALSE(isSrgbProfile(gamma22Profile()));
    EXPECT_FALSE(isSrgbProfile(displayP3Profile()));
    EXPECT_FALSE(isSrgbProfile(greyProfile()));
    EXPECT_FALSE(isSrgbProfile(QByteArray(200, 'x')));
}

// sRGB's primaries with sRGB's curve as a 4,096-entry table, each entry `quanta` steps of
// 1/65535 above, and the red colorant's X `redShift` off.
QByteArray nearSrgbProfile(int quanta, double redShift)
{
    // The table has 4,096 entries, with v = i / 4095 running from 0 to 1.
    std::vector<cmsUInt16Number> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double v = double(i) / double(table.size() - 1);
        // This is sRGB's decoding curve: linear below 0.04045 and a 2.4 power above.
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        // `lround` returns a long, hence 65535L. The clamp keeps the top entry at 65535 whatever
        // `quanta` is: for i = 4095, linear is 1.0, and 65535 + 1 would otherwise overflow the
        // 16-bit entry.
        table[i] = cmsUInt16Number(std::min(65535L, std::lround(linear * 65535.0) + quanta));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    // The red colorant is copied out of the profile, shifted in X alone, and written back over the
    // tag.
    cmsCIEXYZ red = *static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    red.X += redShift;
    cmsWriteTag(profile, cmsSigRedColorantTag, &red);
    cmsUInt32Number size = 0;
    // The first call with a null buffer only reports the size needed; the second writes into a
    // buffer of that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray out(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

// A profile is taken for sRGB where it would turn no pixel into another: its curves within a
// tenth of a level of sRGB's where levels lie closest (near black, 1/255/12.92 apart in linear
// light), its colorants within 0.0005.
TEST(ColourDecode, SrgbIsTakenWithinATenthOfALevelAndNoFurther)
{
    // One level near black is 1 / 255 / 12.92, about 0.000304 in linear light, so a tenth of a
    // level is about 3.04e-5.
    const double level = 1.0 / 255.0 / 12.92; // in linear light, near black
    const double colorants = 0.0005;
    // 1.5/65535 is about 2.29e-5 and 2.5/65535 about 3.81e-5. These asserts pin the threshold
    // between 1.5 and 2.5 steps, so the 1-step case falls inside and the 3-step case outside.
    ASSERT_LT(1.5 / 65535.0, 0.1 * level);
    ASSERT_GT(2.5 / 65535.0, 0.1 * level);
    const struct {
        const char* name;
        QByteArray icc;
        bool srgb;
    } cases[] = {
        {"the curve a twentieth of a level off", nearSrgbProfile(1, 0), true},
        {"the curve a seventh of a level off", nearSrgbProfile(3, 0), false},
        {"a colorant just inside", nearSrgbProfile(0, 0.9 * colorants), true},
        {"a colorant just outside", nearSrgbProfile(0, 1.1 * colorants), false},
        {"the other way just outside", nearSrgbProfile(0, -1.1 * colorants), false},
    };
    const PixelImage numbers = smoothPicture(width, height);
    const QByteArray png = encodeWithQt(numbers, "png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSrgbProfile(c.icc), c.srgb);
        // A missing optional would mean the profile is unusable. Every profile here must be
        // usable, and a null pointer inside means there is nothing to convert, which is exactly
        // when the profile is taken for sRGB.
        const std::optional<SrgbConversionPtr> conversion = srgbConversionFor(ColourProfile(c.icc), PixelModel::rgb);
        ASSERT_TRUE(conversion);
        EXPECT_EQ(!*conversion, c.srgb);
        // A profile taken for sRGB must leave a lossless decode untouched.
        if (c.srgb)
            EXPECT_EQ(decodedPicture(withPngIcc(png, c.icc)), numbers);
    }
}

// Builds an EXIF block as a TIFF structure of three directories. The first links to a second
// holding `colourSpace` as a single short, which in turn links to a third holding `interopIndex`
// as ASCII. `build` serialises everything starting from the first directory.
QByteArray adobeExif(std::uint16_t colourSpace, const QByteArray& interopIndex)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    auto interop = b.ifd();
    interop->ascii(0x0001, interopIndex);
    exif->shorts(0xA001, {colourSpace}).child(0xA005, interop);
    ifd0->child(0x8769, exif);
    return b.build(ifd0);
}

TEST(ColourDecode, CamerasAdobeRgbOptionIsReadFromExifWhenNoProfileIsEmbedded)
{
    const QByteArray adobe = adobeRgbProfile();
    const PixelImage numbers = srgbToProfile(smoothPicture(width, height), adobe);
    const QByteArray jpeg = encodeJpeg(numbers, 100);
    const PixelImage untagged = decodedPicture(jpeg);
    // The expected Adobe RGB rendering is Little CMS's conversion of what the untagged JPEG
    // decodes to, so lossy rounding is the same on both sides.
    const PixelImage asAdobe = profileToSrgb(untagged, adobe);
    const struct {
        std::uint16_t colourSpace;
        const char* index;
        bool adobe;
    } cases[] = {{65535, "R03", true}, {2, "R03", true}, {1, "R03", false}, {65535, "R98", false}, {65535, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colourSpace) + " " + c.index);
        const QByteArray file = jpegWithExif(jpeg, adobeExif(c.colourSpace, c.index));
        if (c.adobe)
            EXPECT_LE(maxChannelDifference(decodedPicture(file), asAdobe), 1);
        else
            EXPECT_EQ(decodedPicture(file), untagged);
    }
    // An embedded profile outranks the EXIF statement.
    EXPECT_EQ(decodedPicture(withJpegIcc(jpegWithExif(jpeg, adobeExif(65535, "R03")), srgbProfile())), untagged);
}

TEST(ColourDecode, CmykJpegGoesThroughItsProfile)
{
    const int w = 48, h = 32;
    std::vector<std::uint8_t> cmyk(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = cmyk.data() + 4 * (std::size_t(y) * w + x);
            // No channel wraps: for 48 × 32 the values run 0–235, 0–217, 200 down to 59, and
            // 0–156.
            p[0] = std::uint8_t(x * 5);
            p[1] = std::uint8_t(y * 7);
            p[2] = std::uint8_t(200 - x * 3);
            p[3] = std::uint8_t((x + y) * 2);
        }
    }
    const QByteArray icc = cmykProfile();
    const PixelImage got = decodedPicture(withJpegIcc(cmykJpeg(cmyk, w, h), icc));
    const PixelImage truth = cmykToSrgb(cmyk, w, h, icc);
    EXPECT_LT(meanChannelDifference(got, truth), 1.0);
    // Single pixels may stray up to 4 as long as the mean stays under 1.
    EXPECT_LE(maxChannelDifference(got, truth), 4);
    // Without the profile the inks are only inverted, which is far from the profile's colours.
    EXPECT_GT(meanChannelDifference(decodedPicture(cmykJpeg(cmyk, w, h)), truth), 5.0);
}

// A CMYK JPEG's inks are left to whoever reduces or works on the picture: every way it is
// decoded, they come out converted, reduced before they are.
TEST(ColourDecode, ACmykJpegComesOutConvertedEveryWayItIsDecoded)
{
    const int w = 256, h = 192;
    PixelImage inks = PixelImage::uninitialized(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = inks.pixel(x, y);
            // Cyan follows x (0–255), magenta follows y (0–191), yellow is fixed at 60, and black
            // is (x + y) / 8, which reaches 55.
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = 60;
            p[3] = std::uint8_t((x + y) / 8);
        }
    }
    const QByteArray jpeg = colourFile(StillFormat::jpeg, PixelModel::cmyk, inks, cmykProfile());
    const PixelImage full = decodedPicture(jpeg);
    // The truth is built from the samples the JPEG actually holds after lossy coding, not from the
    // inks that were handed in.
    EXPECT_LE(maxChannelDifference(full, cmykToSrgb(jpegCmykSamples(jpeg), cmykProfile())), 1);

    const PixelImage staged = decodeJpegInStages(
        jpeg, [](PixelImage&, const SrgbConversion*) { return PictureStages{}; }, 64);
    EXPECT_EQ(staged, full);
    std::atomic<int> worked{0};
    // Reducing 256 × 192 to 64 wide keeps the 4:3 shape, so the bands must cover 192 × 64 / 256 =
    // 48 rows.
    const PixelImage banded = decodeReduced(jpeg, 64, [&](PixelImage&, int begin, int end) {
                                  worked += end - begin;
                              }).value();
    const PixelImage reduced = decodeReduced(jpeg, 64).value();
    EXPECT_EQ(worked.load(), 48);
    EXPECT_EQ(banded, reduced);
    ASSERT_EQ(QSize(reduced.width(), reduced.height()), QSize(64, 48));
    // Resized in inks, not in colours: near the full picture resized, far from the inks.
    EXPECT_LT(meanChannelDifference(reduced, resizeLinear(full, 64, 48)), 1.5);
    // Converted colours differ from the raw inks by well over 40 on average, so this bound shows
    // that the conversion took place after the reduction.
    EXPECT_GT(meanChannelDifference(reduced, resizeLinear(inks, 64, 48)), 40.0);
}

SrgbConversionPtr codePoints(int primaries, int transfer)
{
    // `value_or(nullptr)` folds "unusable" and "nothing to do" into the same null pointer, so
    // callers learn only whether a conversion exists.
    return srgbConversionFor(codePointsColourProfile(primaries, transfer), PixelModel::rgba).value_or(nullptr);
}

TEST(ColourDecode, CodePointsBuildTheirProfiles)
{
    const PixelImage numbers = srgbToProfile(smoothPicture(width, height), displayP3Profile());
    // This code-point pair must convert as Display P3 does, as checked against `displayP3Profile`
    // below.
    const SrgbConversionPtr p3 = codePoints(12, 13);
    ASSERT_TRUE(p3);
    PixelImage withAlpha = numbers.copy();
    // The alpha x * 2 + y reaches at most 95 × 2 + 63 = 253, so it never wraps. It varies from
    // pixel to pixel, so any change to alpha shows.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            withAlpha.pixel(x, y)[3] = std::uint8_t(x * 2 + y);
    PixelImage converted = withAlpha.copy();
    p3->convert(converted);
    EXPECT_LE(maxChannelDifference(converted, profileToSrgb(withAlpha, displayP3Profile())), 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(converted.pixel(x, y)[3], withAlpha.pixel(x, y)[3]) << x << "," << y;
    EXPECT_TRUE(codePoints(9, 1));
    // sRGB, BT.709 and what is not supported (HDR transfers, unknown primaries) convert nothing.
    for (const auto& [primaries, transfer] :
         std::vector<std::pair<int, int>>{{1, 13}, {2, 2}, {1, 1}, {9, 16}, {12, 18}, {3, 13}})
        EXPECT_FALSE(codePoints(primaries, transfer)) << primaries << "/" << transfer;
}

TEST(ColourDecode, ShaperGivesLcmsOwnResultsForMatrixProfiles)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    for (const NamedProfile& profile :
         {NamedProfile{"Display P3", displayP3Profile()}, NamedProfile{"Adobe RGB", adobeRgbProfile()},
          NamedProfile{"gamma 2.2", gamma22Profile()}, NamedProfile{"CMYK", cmykProfile()}}) {
        SCOPED_TRACE(profile.name);
        cmsHPROFILE from = cmsOpenProfileFromMem(profile.icc.constData(), cmsUInt32Number(profile.icc.size()));
        // A CMYK profile gets a CMYK input format so that Little CMS can still build its
        // transform; the shaper is then expected to refuse it.
        const bool cmyk = cmsGetColorSpace(from) == cmsSigCmykData;
        cmsHTRANSFORM lcms = cmsCreateTransform(from, cmyk ? TYPE_CMYK_8 : TYPE_RGBA_8, srgb, TYPE_RGBA_8,
                                                INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        ASSERT_TRUE(lcms);
        const std::unique_ptr<const ColourShaper> shaper = ColourShaper::measure(
            from, lcms, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
        if (cmyk) {
            EXPECT_FALSE(shaper);
        } else {
            ASSERT_TRUE(shaper);
            // 200,000 random RGBA pixels come from a linear congruential generator, using the top
            // byte of each state because its low bits repeat quickly.
            std::vector<std::uint8_t> pixels(4 * 200000);
            std::uint32_t seed = 7;
            for (std::uint8_t& v : pixels) {
                seed = seed * 1664525u + 1013904223u;
                v = std::uint8_t(seed >> 24);
            }
            // An odd count, so that the vector form leaves some pixels to the other.
            pixels.resize(pixels.size() - 4 * 3);
            std::vector<std::uint8_t> mine = pixels, baseline = pixels;
            // Little CMS converts `pixels` in place, which makes it the reference; `mine` and
            // `baseline` still hold the unconverted copies.
            cmsDoTransform(lcms, pixels.data(), pixels.data(), cmsUInt32Number(pixels.size() / 4));
            shaper->run(mine.data(), int(mine.size() / 4));
            int worst = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i)
                worst = std::max(worst, std::abs(int(pixels[i]) - int(mine[i])));
            EXPECT_LE(worst, 1);
            // Both compilations give the same bytes.
            setSimdBaselineForced(true);
            shaper->run(baseline.data(), int(baseline.size() / 4));
            setSimdBaselineForced(false);
            EXPECT_TRUE(baseline == mine);
        }
        // Each transform is deleted before the profile it was built from is closed.
        cmsDeleteTransform(lcms);
        cmsCloseProfile(from);
    }
    cmsCloseProfile(srgb);
}

// A conversion is handed out before the kernel pool has measured its shaper against lcms:
// threads that convert with it at once, whichever of them measures it or waits, get the
// pixels of the conversion measured beforehand, and a shaper lcms refuses leaves lcms's own
// transform to convert.
TEST(ColourDecode, AConversionConvertsAtOnceFromEveryThreadAsOnceMeasured)
{
    std::vector<std::uint8_t> pixels(4 * 100000);
    std::uint32_t seed = 3;
    for (std::uint8_t& v : pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = std::uint8_t(seed >> 24);
    }
    struct Case {
        const char* name;
        QByteArray icc;
        ColourKernel kernel;
    };
    const Case cases[] = {
        {"Display P3", displayP3Profile(), ColourKernel::shaper},
        {"gamma 2.2", gamma22Profile(), ColourKernel::shaper},
        {"a curve that runs off the scale", gammaProfile(-1.0), ColourKernel::lcms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion is used once to fill `want`, which settles its kernel before any
        // thread-based comparison takes place.
        const SrgbConversionPtr measured = srgbConversionFor(ColourProfile(c.icc), PixelModel::rgba).value();
        ASSERT_EQ(measured->way().kernel, c.kernel);
        std::vector<std::uint8_t> want = pixels;
        measured->convertPixels(want.data(), int(want.size() / 4));
        // Grown by a private tag, each round's profile is one that no conversion was built for.
        for (int round = 0; round < 3; ++round) {
            // The sizes grow by 100, 104 and 108 bytes in turn, so no round meets a profile built
            // earlier.
            const QByteArray icc = paddedProfile(c.icc, c.icc.size() + 100 + 4 * round);
            const SrgbConversionPtr conversion = srgbConversionFor(ColourProfile(icc), PixelModel::rgba).value();
            // Four copies of the pixels, one per thread.
            std::vector<std::vector<std::uint8_t>> converted(4, pixels);
            std::vector<std::thread> threads;
            for (std::vector<std::uint8_t>& mine : converted)
                threads.emplace_back([&] { conversion->convertPixels(mine.data(), int(mine.size() / 4)); });
            for (std::thread& t : threads)
                t.join();
            // Checked only after every thread has joined: however the threads raced, the kernel
            // must end up as the measured one.
            EXPECT_EQ(conversion->way().kernel, c.kernel);
            for (const std::vector<std::uint8_t>& mine : converted)
                EXPECT_TRUE(mine == want);
        }
    }
}

TEST(ColourDecode, ManyProfilesEachKeepTheirOwnConversion)
{
    // More distinct profiles than the cache holds, visited twice in turn: each converts as
    // its own profile says, whether it was kept or made again.
    const PixelImage numbers = smoothPicture(32, 16);
    std::vector<QByteArray> profiles;
    // 24 gamma profiles run from 1.6 to 2.75 in steps of 0.05.
    for (int i = 0; i < 24; ++i)
        profiles.push_back(gammaProfile(1.6 + 0.05 * i));
    for (int round = 0; round < 2; ++round) {
        for (const QByteArray& icc : profiles) {
            const std::optional<SrgbConversionPtr> conversion = srgbConversionFor(ColourProfile(icc), PixelModel::rgb);
            // None of these gammas is sRGB's curve, so each must give an actual conversion and not
            // a null one.
            ASSERT_TRUE(conversion && *conversion);
            PixelImage converted = numbers.copy();
            (*conversion)->convert(converted);
            EXPECT_LE(maxChannelDifference(converted, profileToSrgb(numbers, icc)), 1) << round;
        }
    }
}

// The numbers libheif decodes, unconverted, and the file's profile.
struct HeifNumbers {
    PixelImage image;
    QByteArray icc;
};

// Of the primary image, or of its first thumbnail.
HeifNumbers heifNumbers(const QByteArray& bytes, bool thumbnail = false)
{
    HeifNumbers out;
    heif_context* context = heif_context_alloc();
    // The context reads `bytes` without copying, so `bytes` must outlive the context, which is
    // freed before the function returns.
    heif_context_read_from_memory_without_copy(context, bytes.constData(), std::size_t(bytes.size()), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_item_id id = 0;
    // At most one thumbnail ID is asked for, and the thumbnail is used only when exactly one comes
    // back. The primary handle is released once the thumbnail handle replaces it.
    if (thumbnail && heif_image_handle_get_list_of_thumbnail_IDs(handle, &id, 1) == 1) {
        heif_image_handle* primary = handle;
        heif_image_handle_get_thumbnail(primary, id, &handle);
        heif_image_handle_release(primary);
    }
    // A size of 0 leaves `icc` empty, and the copy is then skipped.
    out.icc.resize(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)));
    if (!out.icc.isEmpty())
        heif_image_handle_get_raw_color_profile(handle, out.icc.data());
    heif_image* image = nullptr;
    // If decoding fails, `out.image` keeps its default value and only the profile is returned.
    if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        == heif_error_Ok) {
        int stride = 0;
        const std::uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        // The stride is passed through because libheif's rows may be longer than width × 4.
        out.image = PixelImage::fromRgba(data, heif_image_get_width(image, heif_channel_interleaved),
                                         heif_image_get_height(image, heif_channel_interleaved), stride);
        heif_image_release(image);
    }
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

TEST(ColourDecode, RealDisplayP3HeicDecodesNearTheLcmsRendering)
{
    QUILRA_REQUIRE_FIXTURE(path, QStringLiteral("heif/IMG_5195.HEIC"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const HeifNumbers raw = heifNumbers(bytes);
    ASSERT_FALSE(raw.icc.isEmpty());
    // The fixture must carry a profile other than sRGB, or the comparison would show nothing.
    ASSERT_FALSE(isSrgbProfile(raw.icc));
    const PixelImage truth = profileToSrgb(raw.image, raw.icc);
    const PixelImage got = decodeHeif(bytes).value();
    EXPECT_LE(maxChannelDifference(got, truth), 1);
    // The raw numbers must differ from the truth by more than 1 on average, so the conversion is
    // not a no-op on this file.
    EXPECT_GT(meanChannelDifference(raw.image, truth), 1.0);
}

TEST(ColourDecode, HeicWithAProfileDecodesToSrgb)
{
    const PixelImage srgb = smoothPicture(width, height);
    const QByteArray icc = displayP3Profile();
    const PixelImage numbers = srgbToProfile(srgb, icc);
    const QByteArray tagged = heifFile(numbers, false, icc);
    // `heifFile` returns an empty array when no HEVC encoder is present.
    if (tagged.isEmpty())
        GTEST_SKIP() << "no HEVC encoder";
    const PixelImage got = decodeHeif(tagged).value();
    // HEVC is lossy, so the truth converts the decode of an untagged file written from the same
    // numbers rather than the numbers themselves.
    const PixelImage truth = profileToSrgb(decodeHeif(heifFile(numbers, false, {})).value(), icc);
    EXPECT_LE(maxChannelDifference(got, truth), 1);
    EXPECT_LT(meanChannelDifference(got, srgb), 2.0);
}

// A thumbnail that states no colours of its own has its main image's.
TEST(ColourDecode, AHeicThumbnailWithoutAProfileTakesTheMainImages)
{
    const QByteArray p3 = displayP3Profile();
    const PixelImage main = srgbToProfile(smoothPicture(240, 160), p3);
    // 192 × 128 has the same 3:2 shape as the 240 × 160 main image.
    const PixelImage small = smoothPicture(192, 128); // of the main image's shape
    for (const QByteArray& mainIcc : {p3, QByteArray()}) {
        SCOPED_TRACE(mainIcc.isEmpty() ? "no profile" : "Display P3");
        const QByteArray file = heifFile(main, false, mainIcc, &small);
        if (file.isEmpty())
            GTEST_SKIP() << "no HEVC encoder";
        const HeifNumbers thumbnail = heifNumbers(file, true);
        ASSERT_FALSE(thumbnail.image.isNull());
        // The thumbnail must carry no profile of its own, so that only the main image's profile
        // can act on it.
        ASSERT_TRUE(thumbnail.icc.isEmpty());
        HeifDecodeOptions options;
        options.preferThumbnail = true;
        bool used = false;
        options.usedThumbnail = &used;
        const PixelImage got = decodeHeif(file, options).value();
        ASSERT_TRUE(used);
        if (mainIcc.isEmpty()) {
            // With no profile anywhere, the thumbnail comes out exactly as libheif decodes it.
            EXPECT_EQ(got, thumbnail.image);
            continue;
        }
        EXPECT_LE(maxChannelDifference(got, profileToSrgb(thumbnail.image, p3)), 1);
        EXPECT_GT(meanChannelDifference(got, thumbnail.image), 1.0);
    }
}

TEST(ColourDecode, ProfileReadersAreBounded)
{
    const QByteArray icc = displayP3Profile();
    const PixelImage numbers = smoothPicture(16, 16);
    EXPECT_EQ(pngIccProfile(withPngIcc(encodeWithQt(numbers, "png"), icc)), icc);
    EXPECT_EQ(webpIccProfile(webpWithIcc(numbers, icc)), icc);
    EXPECT_EQ(tiffIccProfile(tiffWithIcc(numbers, icc)), icc);
    // The profile is split into four chunks.
    const QByteArray jpeg = withJpegIcc(encodeJpeg(numbers, 90), icc, 4);
    ViewByteSource source(jpeg);
    EXPECT_EQ(jpegIccProfile(source), icc);
    // Cut short anywhere inside the profile's chunks or its PNG chunk: no profile, no fault.
    const qsizetype chunksEnd = 2 + 4 * (4 + 14) + icc.size();
    // Cut points every 97 bytes from 4 sample the whole range, landing at varied places inside
    // chunk headers and data.
    for (qsizetype cut = 4; cut < chunksEnd; cut += 97) {
        ViewByteSource cutShort(QByteArrayView(jpeg).first(cut));
        EXPECT_FALSE(jpegIccProfile(cutShort)) << cut;
    }
    const QByteArray png = withPngIcc(encodeWithQt(numbers, "png"), icc);
    // The PNG signature (8 bytes) plus the IHDR chunk (25 bytes) make 33. The cuts start just
    // after that header and run 40 bytes into what follows.
    for (qsizetype cut = 33; cut < 33 + 40; ++cut)
        EXPECT_FALSE(pngIccProfile(QByteArrayView(png).first(cut))) << cut;
}

} // namespace
} // namespace quilra
