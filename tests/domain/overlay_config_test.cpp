/*
 * Checks how OverlayConfig reads and writes JSON, and the helpers built on it. fromJson treats
 * each key on its own: absent or null keys keep the default, enum names must match exactly,
 * opacity is clamped, colours are reduced to 32 bits, and some wrong JSON types throw
 * JsonTypeError for the whole read. toJson writes every field in a fixed key order, so the
 * defaults give one compact text and any config survives a write and read, except that an
 * out-of-range opacity comes back clamped. The last tests cover the ARGB colour split, the opacity
 * thresholds that pick a background, and the copies that toggleField returns.
 */
#include "domain/overlay_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quilra;

namespace {

// Parses JSON text and reads an OverlayConfig from it, so each case can be written as a literal.
OverlayConfig read(const char* text)
{
    return OverlayConfig::fromJson(Json::parse(text));
}

} // namespace

TEST(OverlayConfig, EmptyObjectGivesTheDefaultsAndTheDefaultsWriteTheCompactForm)
{
    const OverlayConfig c = read("{}");
    EXPECT_EQ(c, OverlayConfig{});
    EXPECT_EQ(c.enabled, (std::vector<ExifField>{ExifField::camera, ExifField::lens, ExifField::shutter,
                                                 ExifField::aperture, ExifField::iso, ExifField::focalLength,
                                                 ExifField::dateTime}));
    // Pins the exact key order and number formatting that toJson uses for the defaults.
    EXPECT_EQ(OverlayConfig{}.toJson().dump(),
              R"({"layout":"barBottom","enabled":["camera","lens","shutter","aperture","iso","focalLength","dateTime"],)"
              R"("showLabels":true,"textColorValue":4294440170,"captionBackground":"soft","captionOpacity":0.6,)"
              R"("font":"inter","fontScale":0.016,"notes":""})");
}

TEST(OverlayConfig, ReadsSingleFieldsWithTheirDefaultsClampsAndFallbacks)
{
    // Pairs one JSON text with the full config it must read to, compared with OverlayConfig's
    // equality.
    struct Case {
        const char* json;
        OverlayConfig expected;
    };
    // Builds a default config and applies one change, so each case states only what differs from
    // the defaults.
    auto with = [](auto change) {
        OverlayConfig c;
        change(c);
        return c;
    };
    // Worked colour cases: 4294967297 is 2^32 + 1, so masking leaves 1. 4278190080.9 truncates to
    // 4278190080, which is 0xFF000000. -1.5 truncates to -1, whose low 32 bits are all ones. 2^64
    // - 1 masks to 0xFFFFFFFF and 2^64 to 0. In field lists the first occurrence wins, so lens,
    // noSuchField, lens becomes lens then camera.
    const Case cases[] = {
        // the opacity follows the background when it is not stored, and is clamped when it is
        {R"({"captionBackground":"solid"})", with([](auto& c) { c.captionBackground = CaptionBackground::solid; c.captionOpacity = 0.9; })},
        {R"({"captionBackground":"transparent"})", with([](auto& c) { c.captionBackground = CaptionBackground::transparent; c.captionOpacity = 0.0; })},
        {R"({"captionBackground":"solid","captionOpacity":0.3})", with([](auto& c) { c.captionBackground = CaptionBackground::solid; c.captionOpacity = 0.3; })},
        {R"({"captionOpacity":1.7})", with([](auto& c) { c.captionOpacity = 1.0; })},
        {R"({"captionOpacity":-0.2})", with([](auto& c) { c.captionOpacity = 0.0; })},
        {R"({"captionOpacity":1})", with([](auto& c) { c.captionOpacity = 1.0; })},
        // the font scale is never clamped
        {R"({"fontScale":0.5})", with([](auto& c) { c.fontScale = 0.5; })},
        {R"({"fontScale":-2})", with([](auto& c) { c.fontScale = -2.0; })},
        // names are read by exact name; anything else, even a non-text, is the default
        {R"({"layout":"cornerTopRight"})", with([](auto& c) { c.layout = LayoutMode::cornerTopRight; })},
        {R"({"layout":"CornerTopRight"})", OverlayConfig{}},
        {R"({"layout":3,"captionBackground":false})", OverlayConfig{}},
        {R"({"captionBackground":"Solid"})", OverlayConfig{}},
        {R"({"font":"robotoMedium"})", with([](auto& c) { c.font = CaptionFont::robotoMedium; })},
        {R"({"font":"RobotoMedium"})", OverlayConfig{}},
        // legacy colour names, and the stored value winning over them
        {R"({"textColor":"yellow"})", with([](auto& c) { c.textColorValue = 0xFFF2D36B; })},
        {R"({"textColor":"black"})", with([](auto& c) { c.textColorValue = 0xFF111111; })},
        {R"({"textColor":"Yellow"})", OverlayConfig{}},
        {R"({"textColor":7})", OverlayConfig{}},
        {R"({"textColor":"yellow","textColorValue":4278190335})", with([](auto& c) { c.textColorValue = 0xFF0000FF; })},
        {R"({"textColor":"black","textColorValue":null})", with([](auto& c) { c.textColorValue = 0xFF111111; })},
        // any number becomes a 32-bit colour: truncated, then masked
        {R"({"textColorValue":-1})", with([](auto& c) { c.textColorValue = 0xFFFFFFFF; })},
        {R"({"textColorValue":4294967297})", with([](auto& c) { c.textColorValue = 1; })},
        {R"({"textColorValue":4278190080.9})", with([](auto& c) { c.textColorValue = 0xFF000000; })},
        {R"({"textColorValue":-1.5})", with([](auto& c) { c.textColorValue = 0xFFFFFFFF; })},
        {R"({"textColorValue":1e20})", with([](auto& c) { c.textColorValue = 0x63100000; })},
        {R"({"textColorValue":18446744073709551615})", with([](auto& c) { c.textColorValue = 0xFFFFFFFF; })},
        {R"({"textColorValue":18446744073709551616})", with([](auto& c) { c.textColorValue = 0; })},
        // field lists: unknown names become camera, repeats collapse, order is kept
        {R"({"enabled":["lens","noSuchField","lens"]})", with([](auto& c) { c.enabled = {ExifField::lens, ExifField::camera}; })},
        {R"({"enabled":["gps","camera","gps"]})", with([](auto& c) { c.enabled = {ExifField::gps, ExifField::camera}; })},
        {R"({"enabled":[]})", with([](auto& c) { c.enabled = {}; })},
        {R"({"enabled":null,"showLabels":null,"notes":null,"font":null})", OverlayConfig{}},
        {R"({"showLabels":false,"notes":"Ünïcode, \"quoted\"\nline"})", with([](auto& c) { c.showLabels = false; c.notes = QString::fromUtf8("Ünïcode, \"quoted\"\nline"); })},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(read(tc.json), tc.expected) << tc.json;
}

TEST(OverlayConfig, WrongJsonTypesFailTheWholeRead)
{
    // Each text has one key of the wrong JSON type, including a bad list element or a number
    // written as text. Note the per-key difference: font 3 throws here, while layout 3 and
    // textColor 7 above fall back to their defaults.
    const char* cases[] = {
        R"({"enabled":"lens"})",
        R"({"enabled":{"lens":true}})",
        R"({"enabled":["lens",1]})",
        R"({"enabled":["lens",null]})",
        R"({"showLabels":"true"})",
        R"({"showLabels":1})",
        R"({"textColorValue":"0xFFFFFFFF"})",
        R"({"textColorValue":true})",
        R"({"captionOpacity":"0.5"})",
        R"({"fontScale":[0.5]})",
        R"({"font":3})",
        R"({"notes":5})",
        R"({"notes":["a"]})",
    };
    for (const char* text : cases)
        EXPECT_THROW(read(text), JsonTypeError) << text;

    // NaN and infinities cannot be written in JSON text, so they are set on a Json object
    // directly. Each must throw rather than be masked into a colour.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Json j = Json::object();
        j["textColorValue"] = bad;
        EXPECT_THROW(OverlayConfig::fromJson(j), JsonTypeError) << bad;
    }
}

TEST(OverlayConfig, RoundTripsThroughJsonTextWithOnlyTheOpacityClamped)
{
    // Every field is set away from its default, and the notes hold quotes, a newline and non-Latin
    // characters, so the round trip exercises escaping.
    OverlayConfig c;
    c.layout = LayoutMode::cornerBottomLeft;
    c.enabled = {ExifField::gps, ExifField::camera, ExifField::software};
    c.showLabels = false;
    c.textColorValue = 0x80102030;
    c.captionBackground = CaptionBackground::transparent;
    c.captionOpacity = 0.25;
    c.font = CaptionFont::jetBrainsMono;
    c.fontScale = 0.5;
    c.notes = QString::fromUtf8("Łódź, \"night\"\n東京");
    EXPECT_EQ(OverlayConfig::fromJson(Json::parse(c.toJson().dump())), c);

    // An opacity of 1.5 is written unchanged but read back as 1.0; backgroundOpacity() clamps the
    // in-memory value the same way.
    c.captionOpacity = 1.5;
    OverlayConfig expected = c;
    expected.captionOpacity = 1.0;
    EXPECT_EQ(OverlayConfig::fromJson(Json::parse(c.toJson().dump())), expected);
    EXPECT_DOUBLE_EQ(c.backgroundOpacity(), 1.0);

    // Every font and every listed layout must survive toJson and fromJson directly, without going
    // through text.
    for (CaptionFont f : allCaptionFonts()) {
        c.font = f;
        EXPECT_EQ(OverlayConfig::fromJson(c.toJson()).font, f);
    }
    for (LayoutMode m : {LayoutMode::barBottom, LayoutMode::barTop, LayoutMode::cornerTopLeft,
                         LayoutMode::cornerTopRight, LayoutMode::cornerBottomLeft, LayoutMode::cornerBottomRight}) {
        c.layout = m;
        EXPECT_EQ(OverlayConfig::fromJson(c.toJson()).layout, m);
    }
}

TEST(OverlayConfig, TextColorSplitsTheArgbValue)
{
    // 0x80102030 splits into alpha 0x80, red 0x10, green 0x20 and blue 0x30, giving an RGB-spec
    // QColor.
    OverlayConfig c;
    c.textColorValue = 0x80102030;
    const QColor color = c.textColor();
    EXPECT_EQ(color.alpha(), 0x80);
    EXPECT_EQ(color.red(), 0x10);
    EXPECT_EQ(color.green(), 0x20);
    EXPECT_EQ(color.blue(), 0x30);
    EXPECT_EQ(color.spec(), QColor::Rgb);
}

TEST(OverlayConfig, BackgroundForOpacityAtTheThresholds)
{
    // 0.05 is still transparent and 0.06 soft; 0.84 is soft and 0.85 solid. Negatives, zero and
    // NaN give transparent, and values above 1 give solid.
    const std::pair<double, CaptionBackground> cases[] = {
        {0.05, CaptionBackground::transparent}, {0.06, CaptionBackground::soft},
        {0.84, CaptionBackground::soft},        {0.85, CaptionBackground::solid},
        {3.0, CaptionBackground::solid},        {-1.0, CaptionBackground::transparent},
        {0.0, CaptionBackground::transparent},  {std::nan(""), CaptionBackground::transparent},
    };
    for (const auto& [opacity, background] : cases)
        EXPECT_EQ(OverlayConfig::backgroundForOpacity(opacity), background) << opacity;
    // choosing a background sets an opacity that stands for that same background
    for (CaptionBackground b : {CaptionBackground::solid, CaptionBackground::soft, CaptionBackground::transparent})
        EXPECT_EQ(OverlayConfig::backgroundForOpacity(captionBackgroundOpacity(b)), b);
}

TEST(OverlayConfig, ToggleFieldAppendsOrRemovesOnCopies)
{
    // toggleField returns a new config and leaves c untouched. Turning a field on appends it at
    // the end. Turning on a present field or off an absent one changes nothing. Turning a field
    // off removes it and keeps the rest in order.
    OverlayConfig c;
    c.enabled = {ExifField::iso, ExifField::camera};

    const OverlayConfig added = c.toggleField(ExifField::gps, true);
    EXPECT_EQ(added.enabled, (std::vector<ExifField>{ExifField::iso, ExifField::camera, ExifField::gps}));
    EXPECT_EQ(c.enabled, (std::vector<ExifField>{ExifField::iso, ExifField::camera}));

    EXPECT_EQ(c.toggleField(ExifField::iso, true), c);
    EXPECT_EQ(c.toggleField(ExifField::lens, false), c);
    EXPECT_EQ(added.toggleField(ExifField::iso, false).enabled,
              (std::vector<ExifField>{ExifField::camera, ExifField::gps}));
}
