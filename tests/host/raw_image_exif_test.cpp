/*
 * Checks the map that readExif returns: tag names prefixed "Image", "EXIF" or "GPS", mapped to
 * text values. The tests cover the full set from a generated DNG, and trimming, dropping of blank
 * values and joining of lists from EXIF blocks built by hand into JPEGs. Real camera fixtures are
 * compared against exiftool's readings. Rational values must come back as decimal text.
 */
#include "raw_decode_channel.h"

#include "support/dng_builder.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"

namespace quilra::test {
namespace {

using Tags = QMap<QString, QString>;

class RawImageExifTest : public RawDecodeChannelTest {
protected:
    TempDir dir;
};

TEST_F(RawImageExifTest, GivesTheThirtyPropertiesAsDecimalTexts)
{
    // The whole map is compared, so any extra or missing key fails. It holds thirty entries: six
    // Image tags, twenty EXIF tags and four GPS tags.
    const Tags expected = {
        {QStringLiteral("Image Make"), QStringLiteral("Quilra")},
        {QStringLiteral("Image Model"), QStringLiteral("Test Camera Q1")},
        {QStringLiteral("Image Software"), QString::fromUtf8(dng_exif::software)},
        {QStringLiteral("Image Artist"), QString::fromUtf8(dng_exif::artist)},
        {QStringLiteral("Image Copyright"), QString::fromUtf8(dng_exif::copyright)},
        {QStringLiteral("Image DateTime"), QStringLiteral("2024:05:17 14:03:22")},
        {QStringLiteral("EXIF ExposureTime"), QStringLiteral("0.004")},
        {QStringLiteral("EXIF FNumber"), QStringLiteral("1.8")},
        {QStringLiteral("EXIF ISOSpeedRatings"), QStringLiteral("400")},
        {QStringLiteral("EXIF FocalLength"), QStringLiteral("50")},
        {QStringLiteral("EXIF FocalLengthIn35mmFilm"), QStringLiteral("75")},
        {QStringLiteral("EXIF LensModel"), QString::fromUtf8(dng_exif::lensModel)},
        {QStringLiteral("EXIF LensMake"), QString::fromUtf8(dng_exif::lensMake)},
        {QStringLiteral("EXIF DateTimeOriginal"), QString::fromUtf8(dng_exif::dateTimeOriginal)},
        {QStringLiteral("EXIF DateTimeDigitized"), QString::fromUtf8(dng_exif::dateTimeDigitized)},
        {QStringLiteral("EXIF WhiteBalance"), QStringLiteral("1")},
        {QStringLiteral("EXIF Flash"), QStringLiteral("16")},
        {QStringLiteral("EXIF ExposureBiasValue"), QStringLiteral("-0.3333333333333333")},
        {QStringLiteral("EXIF MeteringMode"), QStringLiteral("5")},
        {QStringLiteral("EXIF ExposureProgram"), QStringLiteral("3")},
        {QStringLiteral("EXIF ExposureMode"), QStringLiteral("0")},
        {QStringLiteral("EXIF MaxApertureValue"), QStringLiteral("1.7")},
        {QStringLiteral("EXIF SubjectDistance"), QStringLiteral("2.5")},
        {QStringLiteral("EXIF ColorSpace"), QStringLiteral("1")},
        {QStringLiteral("EXIF OffsetTimeOriginal"), QString::fromUtf8(dng_exif::offsetTime)},
        {QStringLiteral("EXIF OffsetTime"), QString::fromUtf8(dng_exif::offsetTime)},
        {QStringLiteral("GPS GPSLatitude"), QStringLiteral("33.8686")},
        {QStringLiteral("GPS GPSLongitude"), QStringLiteral("151.2094")},
        {QStringLiteral("GPS GPSLatitudeRef"), QStringLiteral("S")},
        {QStringLiteral("GPS GPSLongitudeRef"), QStringLiteral("E")},
    };
    // The DNG is built with default parameters, and the dng_exif constants are the texts it
    // embeds.
    EXPECT_EQ(readExif(dir.write(QStringLiteral("a.dng"), buildDng())), expected);
}

TEST_F(RawImageExifTest, LeavesOutBlankValuesAndJoinsListsWithOneBlank)
{
    struct Case {
        const char* what;
        std::vector<std::uint16_t> iso;
        bool gps;
        Tags expected;
    };
    const Case cases[] = {
        {"one ISO value, no GPS",
         {200},
         false,
         {{QStringLiteral("Image Make"), QStringLiteral("Padded Make")},
          {QStringLiteral("EXIF ISOSpeedRatings"), QStringLiteral("200")},
          {QStringLiteral("EXIF ExposureTime"), QStringLiteral("0.0001")}}},
        {"two ISO values, GPS in the north-west",
         {100, 200},
         true,
         {{QStringLiteral("Image Make"), QStringLiteral("Padded Make")},
          {QStringLiteral("EXIF ISOSpeedRatings"), QStringLiteral("100 200")},
          {QStringLiteral("EXIF ExposureTime"), QStringLiteral("0.0001")},
          {QStringLiteral("GPS GPSLatitude"), QStringLiteral("51.5")},
          {QStringLiteral("GPS GPSLatitudeRef"), QStringLiteral("N")},
          {QStringLiteral("GPS GPSLongitude"), QStringLiteral("0.125")},
          {QStringLiteral("GPS GPSLongitudeRef"), QStringLiteral("W")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder tiff;
        auto ifd0 = tiff.ifd();
        // Tags 271, 305 and 315 are Make, Software and Artist. The Make keeps only its inner text,
        // "Padded Make". The empty Software and the all-blank Artist are missing from the expected
        // map, so they must be dropped.
        ifd0->ascii(271, "  Padded Make \n").ascii(305, "").ascii(315, "   ");
        auto exif = tiff.ifd();
        // Tag 33434 is ExposureTime, where 1/10000 gives "0.0001". Tag 34855 holds the ISO list,
        // and two values join as "100 200". The single-blank tag 42036 is dropped. The
        // zero-denominator rational under tag 37381 must leave no entry either.
        exif->rationals(33434, {{1, 10000}}).shorts(34855, c.iso).ascii(42036, " ").rationals(37381, {{1, 0}});
        // Tag 34665 in IFD0 points to the EXIF IFD, and tag 34853 below points to the GPS IFD.
        ifd0->child(34665, exif);
        if (c.gps) {
            auto gps = tiff.ifd();
            // Degrees, minutes and seconds fold into decimal degrees. The latitude is 51 + 30/60 =
            // 51.5, and the longitude is 0 + 7/60 + 30/3600 = 0.125.
            gps->ascii(1, "N").rationals(2, {{51, 1}, {30, 1}, {0, 1}}).ascii(3, "W").rationals(4, {{0, 1}, {7, 1}, {30, 1}});
            ifd0->child(34853, gps);
        }
        const QString path = dir.write(QStringLiteral("photo.jpg"), jpegWithExif(makeJpeg(16, 16), tiff.build(ifd0)));
        EXPECT_EQ(readExif(path), c.expected);
    }
}

TEST_F(RawImageExifTest, RealCameraFilesAgreeWithExiftool)
{
    struct Case {
        const char* file;
        const char* make;
        const char* model;
        const char* dateTimeOriginal;
        const char* iso;
        // A latitude of 0 marks a file that has no GPS block.
        double latitude; // 0: the file has no GPS block
    };
    // Make, model, capture date, ISO and latitude as exiftool reports them.
    const Case cases[] = {
        {"metadata-only/Nikon.nef", "NIKON CORPORATION", "NIKON D70", "2004:06:09 16:02:35", "200", 0},
        {"metadata-only/CanonRaw.cr2", "Canon", "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18", "400", 0},
        {"metadata-only/CanonRaw.crw", "Canon", "Canon EOS DIGITAL REBEL", "2003:11:10 17:39:26", "100", 0},
        {"metadata-only/FujiFilm.raf", "FUJIFILM", "FinePix S5Pro", "2007:05:22 13:58:30", "100", 0},
        {"metadata-only/Panasonic.rw2", "Panasonic", "DMC-LX3", "2008:08:06 15:21:56", "80", 0},
        {"metadata-only/DNG.dng", "Canon", "Canon EOS 350D DIGITAL", "2005:08:03 18:59:18", "400", 0},
        {"metadata-only/Minolta.mrw", "Konica Minolta Camera, Inc.", "DiMAGE A2", "2004:11:18 23:14:58", "64", 0},
        {"metadata-only/PhaseOne.iiq", "Leaf", "Credo 40", "2013:06:19 15:44:21", "100", 0},
        {"heif/IMG_5195.HEIC", "Apple", "iPhone 11 Pro Max", "2021:04:11 15:47:53", "32", 39.0513444444444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QUILRA_REQUIRE_FIXTURE(path, QLatin1String(c.file));
        const Tags tags = readExif(path);
        EXPECT_EQ(tags.value(QStringLiteral("Image Make")), QString::fromUtf8(c.make));
        EXPECT_EQ(tags.value(QStringLiteral("Image Model")), QString::fromUtf8(c.model));
        EXPECT_EQ(tags.value(QStringLiteral("EXIF DateTimeOriginal")), QString::fromUtf8(c.dateTimeOriginal));
        EXPECT_EQ(tags.value(QStringLiteral("EXIF ISOSpeedRatings")), QString::fromUtf8(c.iso));
        // A GPS latitude is compared within 1e-9. Without GPS, neither the latitude nor its Ref
        // may appear.
        if (c.latitude != 0)
            EXPECT_NEAR(tags.value(QStringLiteral("GPS GPSLatitude")).toDouble(), c.latitude, 1e-9);
        else
            EXPECT_FALSE(tags.contains(QStringLiteral("GPS GPSLatitude"))
                         || tags.contains(QStringLiteral("GPS GPSLatitudeRef")));
        // Each rational tag that is present must parse as a double. An absent tag passes, because
        // decimal stays true.
        for (const char* rational : {"EXIF ExposureTime", "EXIF FNumber", "EXIF FocalLength", "EXIF ExposureBiasValue",
                                     "EXIF MaxApertureValue", "EXIF SubjectDistance", "GPS GPSLatitude"}) {
            bool decimal = true;
            if (tags.contains(QString::fromUtf8(rational)))
                tags.value(QString::fromUtf8(rational)).toDouble(&decimal);
            EXPECT_TRUE(decimal) << rational << " is " << tags.value(QString::fromUtf8(rational)).toStdString();
        }
    }
}

} // namespace
} // namespace quilra::test
