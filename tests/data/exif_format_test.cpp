/*
 * Table-driven checks of ExifFormat's text formatters: each takes an optional raw value, as a
 * parser or the host gives it, and returns an optional display text. check feeds every input of a
 * table to one formatter and compares the result, with none meaning no value. Cell lets a table
 * mix plain UTF-8 literals with none. The cases pin down numbers from fractions and decimals, code
 * tables against parser names, blank and placeholder inputs becoming none, and unparsable texts
 * passed through unchanged.
 */
#include "data/exif_format.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quilra;

namespace {

using Text = ExifFormat::Text;

// none stands for an absent value both as an input and as an expected result.
const Text none = std::nullopt;

// A text of a case table: UTF-8 characters or none.
struct Cell {
    // Implicit, so a case written in braces converts a string literal here and none through the
    // other constructor.
    Cell(const char* utf8) : text(QString::fromUtf8(utf8)) {}
    Cell(const Text& value) : text(value) {}
    Text text;
};

struct Case {
    Cell input;
    Cell expected;
};

void check(const char* name, const std::function<Text(const Text&)>& f, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(f(c.input.text), c.expected.text)
            << name << "(" << qPrintable(c.input.text.value_or(QStringLiteral("<none>"))) << ")";
    }
}

} // namespace

TEST(ExifFormat, ShutterFromFractionsAndDecimals)
{
    // A decimal below one second is inverted: 0.004 gives 1/0.004 = 250, so "1/250s", while 10/3
    // is over a second and shows as 3.33s. Zero and negatives give none, a fraction that cannot be
    // computed, such as 1/0, is kept with an "s", and plain text is kept without one.
    check("shutter", ExifFormat::shutter, {
        {"1/250", "1/250s"}, {"0.004", "1/250s"}, {"5/2", "2.5s"}, {"30", "30s"}, {"1/3", "1/3s"},
        {"1", "1s"}, {"10/3", "3.33s"}, {"1/8000", "1/8000s"}, {"0.00012500", "1/8000s"},
        {"0", none}, {"0/1", none}, {"-1/100", none}, {"1/abc", "1/abcs"}, {"1/0", "1/0s"},
        {"abc", "abc"}, {"", none}, {"  ", none}, {none, none},
    });
}

TEST(ExifFormat, ShutterFromAnApexValue)
{
    // The input is an APEX time value, the exposure being 2 to the power of minus it: 7.965784
    // gives about 1/250, 0 gives 1s, -1 gives 2s and 6 gives 1/64s; the fraction 995723/125000 is
    // the same 7.965784.
    check("shutterFromApex", ExifFormat::shutterFromApex, {
        {"995723/125000", "1/250s"}, {"7.965784", "1/250s"}, {"0", "1s"}, {"-1", "2s"}, {"6", "1/64s"},
        {"abc", none}, {none, none},
    });
}

TEST(ExifFormat, ApertureAndMaximumAperture)
{
    check("aperture", ExifFormat::aperture, {
        {"14/5", "f/2.8"}, {"2.8", "f/2.8"}, {"4", "f/4"}, {"71/10", "f/7.1"}, {"8.0", "f/8"},
        {"auto", "f/auto"}, {"", none}, {none, none},
    });
    // The maximum aperture arrives as an APEX value, the f-number being the square root of 2
    // raised to it: 2.97 gives about 2.80, so f/2.8, while 3 gives 2.83. A text already beginning
    // with F is kept as it is.
    check("maxAperture", ExifFormat::maxAperture, {
        {"297/100", "f/2.8"}, {"2.97", "f/2.8"}, {"3", "f/2.83"}, {"F/4", "F/4"}, {"auto", "f/auto"},
        {"null", none}, {none, none},
    });
}

TEST(ExifFormat, TrimmedNumbersRoundHalvesAwayFromZero)
{
    // focalLength shows the rounding rule most plainly: the number then "mm".
    check("focalLength", ExifFormat::focalLength, {
        {"2.8", "2.8mm"}, {"2.0", "2mm"}, {"2.996", "3mm"}, {"0.333", "0.33mm"}, {"0.125", "0.13mm"},
        {"-0.125", "-0.13mm"}, {"18.75", "18.75mm"}, {"187/10", "18.7mm"}, {"50", "50mm"}, {"1234567.891", "1234567.89mm"},
        {"wide", "widemm"}, {"24 MM", "24mm"}, {"null", none}, {none, none},
    });
}

TEST(ExifFormat, IsoWhiteBalanceAndColorSpace)
{
    // A list takes its first element and an "ISO" prefix is stripped; the placeholder NULL, even
    // padded with spaces, gives none.
    check("iso", ExifFormat::iso, {{"100", "100"}, {"[100, 0]", "100"}, {"ISO 3200", "3200"}, {"Hi", "Hi"}, {" NULL ", none}});
    check("whiteBalance", ExifFormat::whiteBalance, {
        {"0", "Auto"}, {"Auto", "Auto"}, {"1", "Manual"}, {"Manual", "Manual"}, {"Daylight", "Daylight"}, {"None", none},
    });
    // Only exact codes map to names: "01" is not read as 1 and passes through.
    check("colorSpace", ExifFormat::colorSpace, {
        {"1", "sRGB"}, {"sRGB", "sRGB"}, {"2", "Adobe RGB"}, {"65535", "Uncalibrated"}, {"Uncalibrated", "Uncalibrated"}, {"01", "01"},
    });
}

TEST(ExifFormat, SubjectDistanceInKilometresMetresAndCentimetres)
{
    // Distances of 1000 m and more show in kilometres, those from 1 m in metres and those below in
    // centimetres: 9/20 is 0.45 m, so 45cm. Zero counts as below a metre.
    check("subjectDistance", ExifFormat::subjectDistance, {
        {"1000", "1km"}, {"1200", "1.2km"}, {"7/2", "3.5m"}, {"3.5", "3.5m"}, {"0.5", "50cm"}, {"9/20", "45cm"},
        {"0", "0cm"}, {"infinity", "infinity"}, {"", none},
    });
}

TEST(ExifFormat, FlashCodesAndTexts)
{
    // The numeric cases fit the lowest bit deciding: 0, 16 and 24 are even and give No Flash,
    // while 1, 25 and 79 are odd and give Fired. Parser texts saying the flash did not fire or is
    // absent collapse to No Flash; other texts are kept.
    check("flash", ExifFormat::flash, {
        {"0", "No Flash"}, {"16", "No Flash"}, {"24", "No Flash"}, {"25", "Fired"}, {"1", "Fired"}, {"79", "Fired"},
        {"Flash did not fire, auto mode", "No Flash"}, {"No flash function", "No Flash"}, {"Off", "No Flash"},
        {"Strobe return light detected", "Strobe return light detected"},
        {"Flash fired, auto mode", "Flash fired, auto mode"}, {"null", none},
    });
}

TEST(ExifFormat, ExposureCompensation)
{
    // Positive values carry a "+", as 2/3 gives +0.67 EV, while a tiny value such as 1/200 shows
    // as 0 EV with no sign.
    check("exposureComp", ExifFormat::exposureComp, {
        {"0/1", "0 EV"}, {"1/200", "0 EV"}, {"0", "0 EV"}, {"-2/3", "-0.67 EV"}, {"-1/3", "-0.33 EV"}, {"2/3", "+0.67 EV"},
        {"1", "+1 EV"}, {"-0.6666667", "-0.67 EV"}, {"n/a", "n/a"}, {"", none},
    });
}

TEST(ExifFormat, MeteringProgramAndModeCodesAgainstParserNames)
{
    // Known codes map to names and unknown codes such as 7 or 255 pass through as digits; parser
    // names are kept unchanged, and None gives none.
    check("metering", ExifFormat::metering, {
        {"0", "Unknown"}, {"2", "Center-weighted"}, {"4", "Multi-spot"}, {"5", "Pattern"}, {"6", "Partial"}, {"7", "7"},
        {"255", "255"}, {"CenterWeightedAverage", "CenterWeightedAverage"}, {"Pattern", "Pattern"}, {"None", none},
    });
    check("exposureProgram", ExifFormat::exposureProgram, {
        {"0", "Not Defined"}, {"2", "Program"}, {"3", "Aperture Priority"}, {"8", "Landscape"}, {"9", "9"},
        {"Program Normal", "Program Normal"}, {"Unidentified", "Unidentified"},
    });
    check("exposureMode", ExifFormat::exposureMode, {
        {"0", "Auto"}, {"Auto Exposure", "Auto"}, {"1", "Manual"}, {"Manual Exposure", "Manual"}, {"2", "Auto bracket"},
        {"Auto Bracket", "Auto bracket"}, {"3", "3"}, {"", none},
    });
}

TEST(ExifFormat, CleaningRuleThroughCamera)
{
    // The model wins over the make when both are present.
    EXPECT_EQ(ExifFormat::camera(QStringLiteral("NIKON CORPORATION"), QStringLiteral("NIKON D70")),
              Text(QStringLiteral("NIKON D70")));
    EXPECT_EQ(ExifFormat::camera(QStringLiteral(" Canon "), none), Text(QStringLiteral("Canon")));
    EXPECT_EQ(ExifFormat::camera(QStringLiteral("Canon"), QStringLiteral("  ")), Text(QStringLiteral("Canon")));
    // NULL and None, also when padded, count as absent, so the make is used instead.
    EXPECT_EQ(ExifFormat::camera(QStringLiteral("Canon"), QStringLiteral("NULL")), Text(QStringLiteral("Canon")));
    EXPECT_EQ(ExifFormat::camera(QStringLiteral("Canon"), QStringLiteral(" None ")), Text(QStringLiteral("Canon")));
    EXPECT_EQ(ExifFormat::camera(QStringLiteral("Canon"), QStringLiteral("none")),
              Text(QStringLiteral("none"))); // lower-case "none" is a text
    // An empty make with no model gives no camera at all.
    EXPECT_EQ(ExifFormat::camera(QStringLiteral(""), none), none);
}

TEST(ExifFormat, DateTimeWithAndWithoutOffset)
{
    EXPECT_EQ(ExifFormat::dateTime(QStringLiteral("2024:05:01 14:22:10"), QStringLiteral("+02:00")),
              Text(QStringLiteral("2024:05:01 14:22:10 +02:00")));
    EXPECT_EQ(ExifFormat::dateTime(QStringLiteral("2024:05:01 14:22:10"), none),
              Text(QStringLiteral("2024:05:01 14:22:10")));
    EXPECT_EQ(ExifFormat::dateTime(QStringLiteral("2024:05:01 14:22:10"), QStringLiteral(" ")),
              Text(QStringLiteral("2024:05:01 14:22:10")));
    // An all-zero date counts as no date, and the offset alone is then not shown.
    EXPECT_EQ(ExifFormat::dateTime(QStringLiteral("0000:00:00 00:00:00"), QStringLiteral("+02:00")), none);
    EXPECT_EQ(ExifFormat::dateTime(none, QStringLiteral("+02:00")), none);
}

TEST(ExifFormat, GpsFromParserListsAndHostDecimals)
{
    struct GpsCase {
        Cell lat, lon, latRef, lonRef, expected;
    };
    // Degree, minute and second lists become decimal degrees: 33 + 51/60 + 24.11/3600 = 33.856697,
    // shown to five places as 33.85670. References are trimmed and upper-cased, missing ones give
    // N and E here, a two-part list means degrees and minutes, parts after the third are ignored,
    // and an unreadable coordinate is kept as text.
    const GpsCase cases[] = {
        {"[33, 51, 2411/100]", "[151, 12, 3]", "N", "E", "33.85670°N, 151.20083°E"},
        {"33.8567", "151.2", "N", "E", "33.85670°N, 151.20000°E"},
        {"[43, 28, 1407/500]", "[11, 53, 643/100]", " s ", "w", "43.46745°S, 11.88512°W"},
        {"[33, 51, 2411/100]", "[151, 12, 3]", none, none, "33.85670°N, 151.20083°E"}, // missing references
        {"[10, 30]", "[20, 15, 0, 99]", "N", "E", "10.50000°N, 20.25000°E"},
        {"[33, 51, 2411/100]", none, "N", "E", none},                                   // latitude only
        {"unknown", "[1, 0, 0]", "N", "E", "unknown, 1.00000°E"},
    };
    for (const GpsCase& c : cases)
        EXPECT_EQ(ExifFormat::gps(c.lat.text, c.lon.text, c.latRef.text, c.lonRef.text), c.expected.text)
            << qPrintable(c.lat.text.value_or(QStringLiteral("<none>")));
}
