/*
 * Tests the adjustment model: reading an AdjustConfig and its LocalMask list from JSON, writing it
 * back, editing it and testing it. Reads clamp numbers into range and treat null like a missing
 * key, but throw JsonTypeError on values of the wrong type. The mask list follows its own rules:
 * fallback to the radialMask key, skipping of non-object entries, a cap of eight and generated
 * ids. Edits through copyWith or plain assignment keep raw values until clamped(), fromJson or
 * upsertMask applies the ranges. The round-trip test ties these together: a clamped configuration
 * survives toJson, text and fromJson unchanged.
 */
#include "domain/adjust_config.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace quilra;

namespace {

// Turns a case's JSON literal into a Json value, so table rows can hold plain text and still reach
// fromJson.
Json parse(const char* text)
{
    return Json::parse(text);
}

// Builds n radial masks with the predictable ids id0 to id(n-1), replacing the generated ones; n =
// 3 gives id0, id1, id2, which lets tests find masks by index and id.
std::vector<LocalMask> masksWithIds(int n)
{
    std::vector<LocalMask> list;
    for (int i = 0; i < n; ++i) {
        LocalMask m = LocalMask::radial();
        m.id = QStringLiteral("id%1").arg(i);
        list.push_back(m);
    }
    return list;
}

} // namespace

// A read of {} must equal a default-built config, so fromJson supplies the same defaults as the
// constructor, including the 0.55 vignette midpoint.
TEST(AdjustConfig, EmptyObjectReadsAsTheDefaultConfiguration)
{
    const AdjustConfig c = AdjustConfig::fromJson(Json::object());
    EXPECT_EQ(c, AdjustConfig{});
    EXPECT_EQ(c.vignetteMidpoint, 0.55);
    EXPECT_TRUE(c.hsl.isNeutral());
    EXPECT_TRUE(c.masks.empty());
    EXPECT_TRUE(c.isNeutral());
    EXPECT_FALSE(c.needsPixelOps());
}

// Each row reads one field and shows one bound or default. Exposure 3 clamps to 1 and null reads
// as the default 0. The midpoint, fade and dehaze floor at 0, while curveWhites floors at -1 and
// texture keeps -0.25. HSL values clamp per band, a mask radius rises to at least 0.05, and a mask
// missing endY gets 0.78.
TEST(AdjustConfig, ReadsClampIntoEachRange)
{
    struct Case {
        const char* json;
        std::function<double(const AdjustConfig&)> get;
        double expected;
    };
    const Case cases[] = {
        {R"({"exposure": 3})", [](const AdjustConfig& c) { return c.exposure; }, 1.0},
        {R"({"exposure": 1})", [](const AdjustConfig& c) { return c.exposure; }, 1.0},
        {R"({"exposure": null})", [](const AdjustConfig& c) { return c.exposure; }, 0.0},
        {R"({"vignetteMidpoint": -0.2})", [](const AdjustConfig& c) { return c.vignetteMidpoint; }, 0.0},
        {R"({"vignetteMidpoint": null})", [](const AdjustConfig& c) { return c.vignetteMidpoint; }, 0.55},
        {R"({"fade": -0.5})", [](const AdjustConfig& c) { return c.fade; }, 0.0},
        {R"({"dehaze": -1})", [](const AdjustConfig& c) { return c.dehaze; }, 0.0},
        {R"({"sharpness": 7})", [](const AdjustConfig& c) { return c.sharpness; }, 1.0},
        {R"({"curveWhites": -2.5})", [](const AdjustConfig& c) { return c.curveWhites; }, -1.0},
        {R"({"texture": -0.25})", [](const AdjustConfig& c) { return c.texture; }, -0.25},
        {R"({"hsl": {"blues": {"hue": 4, "luminance": -9}}})", [](const AdjustConfig& c) { return c.hsl.blues.hue; }, 1.0},
        {R"({"hsl": {"blues": {"hue": 4, "luminance": -9}}})", [](const AdjustConfig& c) { return c.hsl.blues.luminance; }, -1.0},
        {R"({"masks": [{"radiusX": 0.01}]})", [](const AdjustConfig& c) { return c.masks.at(0).radiusX; }, 0.05},
        {R"({"masks": [{"feather": 1.5}]})", [](const AdjustConfig& c) { return c.masks.at(0).feather; }, 1.0},
        {R"({"masks": [{"warmth": -3}]})", [](const AdjustConfig& c) { return c.masks.at(0).warmth; }, -1.0},
        {R"({"masks": [{}]})", [](const AdjustConfig& c) { return c.masks.at(0).endY; }, 0.78},
    };
    // The trace tags any failure with the row's JSON, since all rows share one EXPECT.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        EXPECT_EQ(k.get(AdjustConfig::fromJson(parse(k.json))), k.expected);
    }
}

// Unlike null, a present value of the wrong type is not defaulted or clamped: top-level numbers,
// the hsl object and its bands, mask fields and the radialMask fields all throw.
TEST(AdjustConfig, ValueOfTheWrongTypeFailsTheRead)
{
    const char* cases[] = {
        R"({"exposure": "0.5"})",
        R"({"vignette": true})",
        R"({"hsl": 3})",
        R"({"hsl": {"reds": "x"}})",
        R"({"hsl": {"reds": {"hue": [1]}}})",
        R"({"masks": [{"id": 7}]})",
        R"({"masks": [{"name": false}]})",
        R"({"masks": [{"kind": 1}]})",
        R"({"masks": [{"invert": 1}]})",
        R"({"masks": [{"centerX": "0.2"}]})",
        R"({"radialMask": {"id": 5}})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(AdjustConfig::fromJson(parse(json)), JsonTypeError);
    }
}

// An array under masks, even an empty one, overrides radialMask. A null or non-array masks falls
// back to radialMask, and a non-object radialMask yields nothing. Inside the array, non-object
// entries are skipped rather than thrown on, and only the first eight masks are kept, so ten
// entries give names 0 to 7.
TEST(AdjustConfig, MaskListRules)
{
    struct Case {
        const char* json;
        std::vector<QString> names; // of the masks read, in order
    };
    const Case cases[] = {
        {R"({"masks": [], "radialMask": {"name": "old"}})", {}},
        {R"({"radialMask": {"name": "old"}})", {QStringLiteral("old")}},
        {R"({"masks": null, "radialMask": {"name": "old"}})", {QStringLiteral("old")}},
        {R"({"masks": {"name": "x"}, "radialMask": {"name": "old"}})", {QStringLiteral("old")}},
        {R"({"radialMask": "old"})", {}},
        {R"({"masks": [1, {"name": "a"}, "text", null, [], {"name": "b"}]})", {QStringLiteral("a"), QStringLiteral("b")}},
        {R"({"masks": [{"name":"0"},{"name":"1"},{"name":"2"},{"name":"3"},{"name":"4"},
                       {"name":"5"},{"name":"6"},{"name":"7"},{"name":"8"},{"name":"9"}]})",
         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
          QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        const AdjustConfig c = AdjustConfig::fromJson(parse(k.json));
        std::vector<QString> names;
        for (const LocalMask& m : c.masks)
            names.push_back(m.name);
        EXPECT_EQ(names, k.names);
    }
}

// The radialMask object always becomes one radial mask, even when it says kind linear. The keys it
// gives are kept, missing ones take the mask defaults (centerY 0.5, startY 0.22), and the unknown
// key extra is ignored.
TEST(AdjustConfig, LegacyRadialMaskKeepsItsValuesAndIsAlwaysRadial)
{
    const AdjustConfig c = AdjustConfig::fromJson(parse(
        R"({"radialMask": {"id": "keep", "kind": "linear", "centerX": 0.2, "radiusY": 0.6,
                           "feather": 0.1, "invert": true, "exposure": 0.4, "extra": 1}})"));
    ASSERT_EQ(c.masks.size(), 1u);
    const LocalMask& m = c.masks[0];
    EXPECT_EQ(m.id, QStringLiteral("keep"));
    EXPECT_EQ(m.kind, LocalMaskKind::radial);
    EXPECT_EQ(m.centerX, 0.2);
    EXPECT_EQ(m.centerY, 0.5);
    EXPECT_EQ(m.radiusY, 0.6);
    EXPECT_EQ(m.feather, 0.1);
    EXPECT_TRUE(m.invert);
    EXPECT_EQ(m.exposure, 0.4);
    EXPECT_EQ(m.startY, 0.22);
    // Writing emits the mask under masks only, so radialMask is not written back.
    EXPECT_FALSE(c.toJson().contains("radialMask"));

    // A null id is replaced by a generated one, which the next test shows has the form
    // m<micros>_<counter>.
    const AdjustConfig noId = AdjustConfig::fromJson(parse(R"({"radialMask": {"id": null}})"));
    ASSERT_EQ(noId.masks.size(), 1u);
    EXPECT_TRUE(noId.masks[0].id.startsWith(QLatin1Char('m')));
}

// Generated ids look like m<number>_<number>. The first number tracks the current time in
// microseconds, and the second rises by one per id, so two masks read in one call differ by
// exactly 1.
TEST(LocalMask, NewIdsHaveTheirFormAndSuccessiveCounters)
{
    static const QRegularExpression form(QStringLiteral("^m(\\d+)_(\\d+)$"));
    const AdjustConfig c = AdjustConfig::fromJson(parse(R"({"masks": [{}, {}]})"));
    ASSERT_EQ(c.masks.size(), 2u);
    const auto a = form.match(c.masks[0].id);
    const auto b = form.match(c.masks[1].id);
    ASSERT_TRUE(a.hasMatch()) << c.masks[0].id.toStdString();
    ASSERT_TRUE(b.hasMatch()) << c.masks[1].id.toStdString();
    EXPECT_EQ(b.captured(2).toULongLong(), a.captured(2).toULongLong() + 1);
    // Milliseconds times 1000 gives microseconds to compare with the id's first number; the
    // 5'000'000 tolerance is five seconds.
    const qint64 nowMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
    EXPECT_LE(std::llabs(a.captured(1).toLongLong() - nowMicros), 5'000'000);

    // Both factories draw fresh ids, so two masks made back to back never share one.
    const LocalMask r = LocalMask::radial();
    const LocalMask l = LocalMask::linear();
    EXPECT_NE(r.id, l.id);
    EXPECT_EQ(r.kindLabel(), QStringLiteral("Radial"));
    EXPECT_EQ(l.kindLabel(), QStringLiteral("Linear"));
    EXPECT_EQ(l.copyWith([](LocalMask& m) { m.startY = 0.4; }).startY, 0.4);
}

// Kind matching is exact: only lowercase "linear" gives linear, while "Linear", unknown words and
// null all fall back to radial. Names are trimmed of surrounding spaces, tabs and newlines, and a
// null name reads as empty.
TEST(LocalMask, KindAndNameAreReadAsStored)
{
    struct Case {
        const char* json;
        LocalMaskKind kind;
        QString name;
    };
    const Case cases[] = {
        {R"({"kind": "linear", "name": "  Sky  "})", LocalMaskKind::linear, QStringLiteral("Sky")},
        {R"({"kind": "Linear", "name": "\tface\n"})", LocalMaskKind::radial, QStringLiteral("face")},
        {R"({"kind": "square"})", LocalMaskKind::radial, QStringLiteral("")},
        {R"({"kind": null, "name": null})", LocalMaskKind::radial, QStringLiteral("")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.json);
        const LocalMask m = LocalMask::fromJson(parse(k.json));
        EXPECT_EQ(m.kind, k.kind);
        EXPECT_EQ(m.name, k.name);
    }
}

// upsertMask replaces a mask in place when its id matches and otherwise appends. The stored mask
// is clamped in both cases, and an append onto a full list of eight is dropped, leaving the config
// equal.
TEST(AdjustConfig, UpsertAndRemoveMask)
{
    AdjustConfig full;
    full.masks = masksWithIds(8);

    LocalMask fresh = LocalMask::radial();
    EXPECT_EQ(full.upsertMask(fresh), full);

    LocalMask replacement = full.masks[3];
    replacement.exposure = 5; // stored clamped
    replacement.radiusX = 0;
    const AdjustConfig replaced = full.upsertMask(replacement);
    ASSERT_EQ(replaced.masks.size(), 8u);
    EXPECT_EQ(replaced.masks[3].id, QStringLiteral("id3"));
    EXPECT_EQ(replaced.masks[3].exposure, 1.0);
    EXPECT_EQ(replaced.masks[3].radiusX, 0.05);
    EXPECT_EQ(replaced.masks[4], full.masks[4]);

    AdjustConfig few;
    few.masks = masksWithIds(2);
    fresh.contrast = -4;
    const AdjustConfig appended = few.upsertMask(fresh);
    ASSERT_EQ(appended.masks.size(), 3u);
    EXPECT_EQ(appended.masks[2].id, fresh.id);
    EXPECT_EQ(appended.masks[2].contrast, -1.0);

    // Two masks share id0, at index 0 and index 2. removeMask drops every match, which leaves id1
    // and id3, and returns an equal config when no id matches.
    AdjustConfig twins;
    twins.masks = masksWithIds(4);
    twins.masks[2].id = QStringLiteral("id0");
    const AdjustConfig removed = twins.removeMask(QStringLiteral("id0"));
    ASSERT_EQ(removed.masks.size(), 2u);
    EXPECT_EQ(removed.masks[0].id, QStringLiteral("id1"));
    EXPECT_EQ(removed.masks[1].id, QStringLiteral("id3"));
    EXPECT_EQ(twins.removeMask(QStringLiteral("none")), twins);
}

// isNeutral is false whenever any value differs from the default. The exceptions are the vignette
// midpoint and masks whose effect values are all zero. needsPixelOps is true only for the tonal,
// detail, curve and HSL fields in the last rows. Exposure, brightness, contrast, fade, saturation,
// warmth, tint, vignette and active masks change neutrality but not pixel ops.
TEST(AdjustConfig, IsNeutralAndNeedsPixelOps)
{
    using Edit = std::function<void(AdjustConfig&)>;
    // quiet keeps a new mask's zero effects, so it counts as neutral; active differs only by
    // warmth 0.2.
    LocalMask quiet = LocalMask::radial();
    LocalMask active = LocalMask::linear();
    active.warmth = 0.2;
    struct Case {
        const char* what;
        Edit edit;
        bool neutral;
        bool pixelOps;
    };
    const Case cases[] = {
        {"default", [](AdjustConfig&) {}, true, false},
        {"midpoint and quiet mask", [&](AdjustConfig& c) { c.vignetteMidpoint = 0.3; c.masks = {quiet}; }, true, false},
        {"vignette", [](AdjustConfig& c) { c.vignette = 0.001; }, false, false},
        {"active mask", [&](AdjustConfig& c) { c.masks = {quiet, active}; }, false, false},
        {"canvas values",
         [&](AdjustConfig& c) {
             c.exposure = 1; c.brightness = 1; c.contrast = 1; c.fade = 1; c.saturation = 1;
             c.warmth = 1; c.tint = 1; c.vignette = 1; c.masks = {active};
         },
         false, false},
        {"highlights 0.005", [](AdjustConfig& c) { c.highlights = 0.005; }, false, true},
        {"shadows", [](AdjustConfig& c) { c.shadows = -0.3; }, false, true},
        {"vibrance", [](AdjustConfig& c) { c.vibrance = 0.2; }, false, true},
        {"texture", [](AdjustConfig& c) { c.texture = -0.2; }, false, true},
        {"clarity", [](AdjustConfig& c) { c.clarity = 0.2; }, false, true},
        {"dehaze", [](AdjustConfig& c) { c.dehaze = 0.2; }, false, true},
        {"sharpness", [](AdjustConfig& c) { c.sharpness = 0.2; }, false, true},
        {"curve", [](AdjustConfig& c) { c.curveHighlights = -0.1; }, false, true},
        {"hsl", [](AdjustConfig& c) { c.hsl = c.hsl.withBand(HslBand::aquas, {0, 0, 0.1}); }, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AdjustConfig c;
        k.edit(c);
        EXPECT_EQ(c.isNeutral(), k.neutral);
        EXPECT_EQ(c.needsPixelOps(), k.pixelOps);
    }
}

// Each reset zeroes only its own group and leaves every other field at 0.5, which lets one
// equality check catch any field that leaks into the wrong group.
TEST(AdjustConfig, ResetsTouchOnlyTheirGroup)
{
    AdjustConfig all = AdjustConfig::fromJson(Json::object());
    all = all.copyWith([](AdjustConfig& c) {
        c.exposure = c.brightness = c.contrast = c.highlights = c.shadows = c.fade = 0.5;
        c.saturation = c.vibrance = c.warmth = c.tint = 0.5;
        c.texture = c.clarity = c.dehaze = c.sharpness = c.vignette = 0.5;
        c.vignetteMidpoint = 0.9;
        c.curveBlacks = c.curveShadows = c.curveMidtones = c.curveHighlights = c.curveWhites = 0.5;
        c.hsl.reds.hue = 0.5;
        c.masks = {LocalMask::radial()};
    });
    AdjustConfig expect = all;
    expect.exposure = expect.brightness = expect.contrast = expect.highlights = expect.shadows = expect.fade = 0;
    EXPECT_EQ(all.resetLight(), expect);
    expect = all;
    expect.saturation = expect.vibrance = expect.warmth = expect.tint = 0;
    EXPECT_EQ(all.resetColor(), expect);
    expect = all;
    expect.texture = expect.clarity = expect.dehaze = expect.sharpness = expect.vignette = 0;
    expect.vignetteMidpoint = 0.55;
    // The effects reset also restores the vignette midpoint to its 0.55 default, not to 0.
    EXPECT_EQ(all.resetEffects(), expect);
    expect = all;
    expect.curveBlacks = expect.curveShadows = expect.curveMidtones = expect.curveHighlights = expect.curveWhites = 0;
    EXPECT_EQ(all.resetCurve(), expect);
    EXPECT_TRUE(all.resetCurve().curveIsNeutral());
    expect = all;
    expect.hsl = HslAdjust::neutral();
    EXPECT_EQ(all.resetHsl(), expect);
    expect = all;
    expect.masks.clear();
    EXPECT_EQ(all.resetMask(), expect);
}

// toJson writes every key, defaults included, in a fixed order. Numbers are written as floating
// point, so 1 is written as "1.0".
TEST(AdjustConfig, WritesEveryKeyInOrderAsFloatingPoint)
{
    AdjustConfig c;
    c.exposure = 1;
    c.masks = {LocalMask::linear()};
    const Json j = c.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "exposure", "brightness", "contrast", "highlights", "shadows", "fade", "saturation", "vibrance",
        "warmth", "tint", "texture", "clarity", "dehaze", "sharpness", "curveBlacks", "curveShadows",
        "curveMidtones", "curveHighlights", "curveWhites", "hsl", "vignette", "vignetteMidpoint", "masks",
    };
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(j["exposure"].dump(), "1.0");
    // Only the first 55 characters are compared: the reds band with its hue, saturation, luminance
    // order, plus the opening of the next band's key.
    EXPECT_EQ(j["hsl"].dump().substr(0, 55), R"({"reds":{"hue":0.0,"saturation":0.0,"luminance":0.0},"o)");
    // Mask keys also come in a fixed order, with kind written as a lowercase word and invert as a
    // JSON boolean.
    const Json& m = j["masks"][0];
    std::vector<std::string> maskKeys;
    for (auto it = m.begin(); it != m.end(); ++it)
        maskKeys.push_back(it.key());
    const std::vector<std::string> expectedMask = {
        "id", "name", "kind", "centerX", "centerY", "radiusX", "radiusY", "startX",
        "startY", "endX", "endY", "feather", "invert", "exposure", "contrast", "warmth",
    };
    EXPECT_EQ(maskKeys, expectedMask);
    EXPECT_EQ(m["kind"], "linear");
    EXPECT_EQ(m["invert"], false);
}

TEST(AdjustConfig, RandomClampedConfigurationsSurviveARoundTrip)
{
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> wide(-1.6, 1.6);
    std::uniform_int_distribution<int> count(0, 10);
    for (int round = 0; round < 200; ++round) {
        AdjustConfig c;
        for (double* v : {&c.exposure, &c.brightness, &c.contrast, &c.highlights, &c.shadows, &c.fade,
                          &c.saturation, &c.vibrance, &c.warmth, &c.tint, &c.texture, &c.clarity, &c.dehaze,
                          &c.sharpness, &c.curveBlacks, &c.curveShadows, &c.curveMidtones, &c.curveHighlights,
                          &c.curveWhites, &c.vignette, &c.vignetteMidpoint})
            *v = wide(rng);
        for (HslBand band : allHslBands())
            c.hsl[band] = {wide(rng), wide(rng), wide(rng)};
        for (int i = count(rng); i > 0; --i) {
            // Odd i gives radial masks and even i gives linear ones, and every third mask is
            // inverted, so both kinds and both invert states appear.
            LocalMask m = (i % 2) ? LocalMask::radial() : LocalMask::linear();
            m.name = QStringLiteral("mask %1").arg(i);
            for (double* v : {&m.centerX, &m.centerY, &m.radiusX, &m.radiusY, &m.startX, &m.startY, &m.endX,
                              &m.endY, &m.feather, &m.exposure, &m.contrast, &m.warmth})
                *v = wide(rng);
            m.invert = i % 3 == 0;
            c.masks.push_back(m);
        }
        const AdjustConfig clamped = c.clamped();
        ASSERT_LE(clamped.masks.size(), 8u);
        // clamped() must be idempotent, and a clamped config must survive writing, dumping to
        // text, parsing and reading with every double intact.
        EXPECT_EQ(clamped.clamped(), clamped);
        EXPECT_EQ(AdjustConfig::fromJson(Json::parse(clamped.toJson().dump())), clamped);
    }
}

// copyWith does not clamp, so exposure 5 is held and written as 5.0; clamped() and fromJson both
// bring it to 1. HslAdjust::withBand does clamp the band it sets, so hue 2 becomes 1 and
// saturation -3 becomes -1, leaving the other bands as they were. HslBandValues::copyWith keeps
// hue 2 unclamped.
TEST(AdjustConfig, EditsHoldWhatTheyAreGivenUntilClamped)
{
    const AdjustConfig loud = AdjustConfig{}.copyWith([](AdjustConfig& c) { c.exposure = 5; });
    EXPECT_EQ(loud.exposure, 5.0);
    EXPECT_EQ(loud.toJson()["exposure"], 5.0);
    EXPECT_EQ(loud.clamped().exposure, 1.0);
    EXPECT_EQ(AdjustConfig::fromJson(loud.toJson()).exposure, 1.0);

    HslAdjust hsl;
    hsl.reds = {0.1, 0.2, 0.3};
    hsl.blues = {-0.4, 0, 0.5};
    const HslAdjust turned = hsl.withBand(HslBand::greens, {2, -3, 0.25});
    EXPECT_EQ(turned.greens, (HslBandValues{1, -1, 0.25}));
    for (HslBand band : allHslBands()) {
        if (band != HslBand::greens)
            EXPECT_EQ(turned[band], hsl[band]) << hslBandName(band);
    }
    EXPECT_EQ(HslBandValues{}.copyWith([](HslBandValues& v) { v.hue = 2; }).hue, 2.0);
}
