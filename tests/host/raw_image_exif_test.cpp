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
    const Tags expected = {
        {"Image Make", "Quilra"},
        {"Image Model", "Test Camera Q1"},
        {"Image Software", dng_exif::software},
        {"Image Artist", dng_exif::artist},
        {"Image Copyright", dng_exif::copyright},
        {"Image DateTime", "2024:05:17 14:03:22"},
        {"EXIF ExposureTime", "0.004"},
        {"EXIF FNumber", "1.8"},
        {"EXIF ISOSpeedRatings", "400"},
        {"EXIF FocalLength", "50"},
        {"EXIF FocalLengthIn35mmFilm", "75"},
        {"EXIF LensModel", dng_exif::lensModel},
        {"EXIF LensMake", dng_exif::lensMake},
        {"EXIF DateTimeOriginal", dng_exif::dateTimeOriginal},
        {"EXIF DateTimeDigitized", dng_exif::dateTimeDigitized},
        {"EXIF WhiteBalance", "1"},
        {"EXIF Flash", "16"},
        {"EXIF ExposureBiasValue", "-0.3333333333333333"},
        {"EXIF MeteringMode", "5"},
        {"EXIF ExposureProgram", "3"},
        {"EXIF ExposureMode", "0"},
        {"EXIF MaxApertureValue", "1.7"},
        {"EXIF SubjectDistance", "2.5"},
        {"EXIF ColorSpace", "1"},
        {"EXIF OffsetTimeOriginal", dng_exif::offsetTime},
        {"EXIF OffsetTime", dng_exif::offsetTime},
        {"GPS GPSLatitude", "33.8686"},
        {"GPS GPSLongitude", "151.2094"},
        {"GPS GPSLatitudeRef", "S"},
        {"GPS GPSLongitudeRef", "E"},
    };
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
        {"one ISO value, no GPS", {200}, false,
         {{"Image Make", "Padded Make"}, {"EXIF ISOSpeedRatings", "200"}, {"EXIF ExposureTime", "0.0001"}}},
        {"two ISO values, GPS in the north-west", {100, 200}, true,
         {{"Image Make", "Padded Make"}, {"EXIF ISOSpeedRatings", "100 200"}, {"EXIF ExposureTime", "0.0001"},
          {"GPS GPSLatitude", "51.5"}, {"GPS GPSLatitudeRef", "N"},
          {"GPS GPSLongitude", "0.125"}, {"GPS GPSLongitudeRef", "W"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder tiff;
        auto ifd0 = tiff.ifd();
        ifd0->ascii(271, "  Padded Make \n").ascii(305, "").ascii(315, "   ");
        auto exif = tiff.ifd();
        exif->rationals(33434, {{1, 10000}}).shorts(34855, c.iso).ascii(42036, " ").rationals(37381, {{1, 0}});
        ifd0->child(34665, exif);
        if (c.gps) {
            auto gps = tiff.ifd();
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
        EXPECT_EQ(tags.value("Image Make"), c.make);
        EXPECT_EQ(tags.value("Image Model"), c.model);
        EXPECT_EQ(tags.value("EXIF DateTimeOriginal"), c.dateTimeOriginal);
        EXPECT_EQ(tags.value("EXIF ISOSpeedRatings"), c.iso);
        if (c.latitude != 0)
            EXPECT_NEAR(tags.value("GPS GPSLatitude").toDouble(), c.latitude, 1e-9);
        else
            EXPECT_FALSE(tags.contains("GPS GPSLatitude") || tags.contains("GPS GPSLatitudeRef"));
        for (const char* rational : {"EXIF ExposureTime", "EXIF FNumber", "EXIF FocalLength", "EXIF ExposureBiasValue",
                                     "EXIF MaxApertureValue", "EXIF SubjectDistance", "GPS GPSLatitude"}) {
            bool decimal = true;
            if (tags.contains(rational))
                tags.value(rational).toDouble(&decimal);
            EXPECT_TRUE(decimal) << rational << " is " << tags.value(rational).toStdString();
        }
    }
}

} // namespace
} // namespace quilra::test
