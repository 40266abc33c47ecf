/*
 * Checks how WatermarkConfig reads and writes JSON, and its copyWith helper. Absent or null keys
 * keep their defaults, the source name must match exactly, numbers are read without clamping, and
 * a value of the wrong JSON type throws JsonTypeError. toJson writes every field in a fixed order
 * and writes absent paths and ids as null, so the defaults give one compact text and configs
 * round-trip.
 */
#include "domain/watermark_config.h"

#include <gtest/gtest.h>

using namespace quilra;

namespace {

// Parses JSON text and reads a WatermarkConfig from it.
WatermarkConfig read(const char* text)
{
    return WatermarkConfig::fromJson(Json::parse(text));
}

} // namespace

TEST(WatermarkConfig, EmptyObjectGivesTheDefaultsAndTheDefaultsWriteTheCompactForm)
{
    EXPECT_EQ(read("{}"), WatermarkConfig{});
    EXPECT_EQ(WatermarkConfig{}.toJson().dump(),
              R"({"source":"none","filePath":null,"libraryId":null,"offsetX":0.72,"offsetY":0.08,)"
              R"("widthFraction":0.18,"opacity":0.85})");
}

TEST(WatermarkConfig, ReadsSourcesByExactNameAndNumbersUnclamped)
{
    struct Case {
        const char* json;
        WatermarkConfig expected;
    };
    auto with = [](auto change) {
        WatermarkConfig c;
        change(c);
        return c;
    };
    // An empty filePath is kept as an empty string rather than treated as absent. Opacity 3 and
    // offsets outside 0..1 are kept exactly as given.
    const Case cases[] = {
        {R"({"source":"bundled"})", with([](auto& c) { c.source = WatermarkSource::bundled; })},
        {R"({"source":"file","filePath":"/logos/a.png","libraryId":"ab12"})", with([](auto& c) {
             c.source = WatermarkSource::file;
             c.filePath = QStringLiteral("/logos/a.png");
             c.libraryId = QStringLiteral("ab12");
         })},
        {R"({"source":"File"})", WatermarkConfig{}},
        {R"({"source":2})", WatermarkConfig{}},
        {R"({"filePath":null,"libraryId":null,"offsetX":null})", WatermarkConfig{}},
        {R"({"filePath":""})", with([](auto& c) { c.filePath = QStringLiteral(""); })},
        {R"({"opacity":3})", with([](auto& c) { c.opacity = 3.0; })},
        {R"({"offsetX":-0.5,"offsetY":2,"widthFraction":0})", with([](auto& c) {
             c.offsetX = -0.5;
             c.offsetY = 2.0;
             c.widthFraction = 0.0;
         })},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(read(tc.json), tc.expected) << tc.json;
}

TEST(WatermarkConfig, WrongJsonTypesFailTheWholeRead)
{
    for (const char* text : {R"({"filePath":1})", R"({"libraryId":["x"]})", R"({"offsetX":"0.5"})",
                             R"({"opacity":true})", R"({"widthFraction":{}})"})
        EXPECT_THROW(read(text), JsonTypeError) << text;
}

TEST(WatermarkConfig, RoundTripsThroughJsonText)
{
    WatermarkConfig c;
    c.source = WatermarkSource::file;
    // The path holds quotes, a comma, a newline and non-Latin characters, so the round trip
    // exercises escaping.
    c.filePath = QString::fromUtf8("/home/ana/Logos/\"mark\", v2\n© 東京.png");
    c.libraryId = QStringLiteral("0f3a");
    c.offsetX = 0.1;
    c.offsetY = 0.9;
    c.widthFraction = 0.33;
    c.opacity = 0.4;
    EXPECT_EQ(WatermarkConfig::fromJson(Json::parse(c.toJson().dump())), c);

    // Clearing both optional texts checks that null is written and then read back as std::nullopt.
    c.source = WatermarkSource::bundled;
    c.filePath.reset();
    c.libraryId.reset();
    EXPECT_EQ(WatermarkConfig::fromJson(Json::parse(c.toJson().dump())), c);
}

TEST(WatermarkConfig, CopyWithClearFlagsWinOverGivenValues)
{
    WatermarkConfig c;
    c.source = WatermarkSource::file;
    c.filePath = QStringLiteral("/a.png");
    c.libraryId = QStringLiteral("id1");

    // Fields left out of the copyWith arguments keep the source values.
    const WatermarkConfig moved = c.copyWith({.offsetX = 0.1, .opacity = 3.0});
    EXPECT_EQ(moved.filePath, QStringLiteral("/a.png"));
    EXPECT_EQ(moved.libraryId, QStringLiteral("id1"));
    EXPECT_EQ(moved.offsetX, 0.1);
    EXPECT_EQ(moved.opacity, 3.0);
    EXPECT_EQ(moved.offsetY, c.offsetY);

    // clearFilePath wins over a given filePath and gives std::nullopt, while libraryId takes the
    // new value.
    const WatermarkConfig cleared = c.copyWith(
        {.filePath = QStringLiteral("/b.png"), .libraryId = QStringLiteral("id2"), .clearFilePath = true});
    EXPECT_EQ(cleared.filePath, std::nullopt);
    EXPECT_EQ(cleared.libraryId, QStringLiteral("id2"));
    // The expected config is built in order from source, filePath and libraryId, with every other
    // field at its default.
    EXPECT_EQ(c.copyWith({.source = WatermarkSource::bundled, .clearLibraryId = true}),
              (WatermarkConfig{WatermarkSource::bundled, QStringLiteral("/a.png"), std::nullopt}));
}
