/*
 * Maps the crop aspect presets to their stored names, labels and ratios, and implements
 * CropConfig's copying, its JSON round trip and its geometry helpers. Two tables drive the preset
 * functions: presetNames is searched by value for the JSON name, and presets is indexed by the
 * enum's integer value for the label and the ratio. resolvedAspect chooses between a fixed ratio,
 * the custom ratio and none. aspectFor adds the free rectangle and the photo's own shape on top of
 * that. clampedFree and fitted return adjusted copies and leave the original config unchanged.
 */
#include "domain/crop_config.h"

#include "domain/enum_names.h"
#include "platform/math/safe_clamp.h"

#include <cmath>

namespace quilra {

namespace {

// These are searched by value, so their order is free, but each preset needs exactly one entry or
// its name comes back empty.
constexpr std::array<EnumName<CropAspectPreset>, cropAspectPresetCount> presetNames{{
    {CropAspectPreset::original, "original"},
    {CropAspectPreset::free, "free"},
    {CropAspectPreset::instagramSquare, "instagramSquare"},
    {CropAspectPreset::instagramPortrait, "instagramPortrait"},
    {CropAspectPreset::instagramStory, "instagramStory"},
    {CropAspectPreset::youtubeLandscape, "youtubeLandscape"},
    {CropAspectPreset::facebookLandscape, "facebookLandscape"},
    {CropAspectPreset::twitterLandscape, "twitterLandscape"},
    {CropAspectPreset::linkedInPortrait, "linkedInPortrait"},
    {CropAspectPreset::custom, "custom"},
}};

// One row of display data per preset.
struct PresetInfo {
    const char* label;
    // A ratio of zero or below marks a preset with no fixed shape, which aspectRatio turns into
    // none.
    double ratio; // 0: none
};

// info() indexes this table by the enum's integer value, so the rows must follow the enum's order
// exactly: instagramPortrait (3) gives "IG 4:5" and 0.8.
constexpr PresetInfo presets[cropAspectPresetCount] = {
    {"Original", 0},
    {"Free", 0},
    {"IG 1:1", 1.0},
    {"IG 4:5", 0.8},
    {"Story 9:16", 0.5625},
    {"YouTube 16:9", 16.0 / 9.0},
    {"FB 1.91:1", 1.91},
    {"X 16:9", 16.0 / 9.0},
    {"LinkedIn 4:5", 0.8},
    {"Custom", 0},
};

// There is no bounds check, so the preset must be one of the declared enumerators.
const PresetInfo& info(CropAspectPreset preset)
{
    return presets[static_cast<int>(preset)];
}

// The smallest fraction of the photo that clampedFree lets either side of the free rectangle
// shrink to.
constexpr double minFreeSide = 0.08;

} // namespace

// Built once, on the first call, from the casts of 0..count-1, so it lists the presets in
// declaration order.
const std::array<CropAspectPreset, cropAspectPresetCount>& allCropAspectPresets()
{
    static const auto all = [] {
        std::array<CropAspectPreset, cropAspectPresetCount> out{};
        for (int i = 0; i < cropAspectPresetCount; ++i)
            out[i] = static_cast<CropAspectPreset>(i);
        return out;
    }();
    return all;
}

QString cropAspectPresetLabel(CropAspectPreset preset)
{
    return QString::fromUtf8(info(preset).label);
}

QString cropAspectPresetName(CropAspectPreset preset)
{
    return enumName(presetNames, preset);
}

std::optional<CropAspectPreset> cropAspectPresetFromName(const QString& name)
{
    return enumFromName(presetNames, name);
}

std::optional<double> CropAspectPresetX::aspectRatio(CropAspectPreset preset)
{
    const double ratio = info(preset).ratio;
    if (ratio <= 0)
        return std::nullopt;
    return ratio;
}

// Each unset optional keeps the current value, so a Changes with nothing set returns an equal
// copy.
CropConfig CropConfig::copyWith(const Changes& c) const
{
    CropConfig out = *this;
    out.preset = c.preset.value_or(preset);
    out.customWidth = c.customWidth.value_or(customWidth);
    out.customHeight = c.customHeight.value_or(customHeight);
    out.centerX = c.centerX.value_or(centerX);
    out.centerY = c.centerY.value_or(centerY);
    out.zoom = c.zoom.value_or(zoom);
    out.freeLeft = c.freeLeft.value_or(freeLeft);
    out.freeTop = c.freeTop.value_or(freeTop);
    out.freeWidth = c.freeWidth.value_or(freeWidth);
    out.freeHeight = c.freeHeight.value_or(freeHeight);
    return out;
}

// The preset is written as its name and not as its position in the enum.
Json CropConfig::toJson() const
{
    Json j = Json::object();
    j["preset"] = toJsonText(cropAspectPresetName(preset));
    j["customWidth"] = customWidth;
    j["customHeight"] = customHeight;
    j["centerX"] = centerX;
    j["centerY"] = centerY;
    j["zoom"] = zoom;
    j["freeLeft"] = freeLeft;
    j["freeTop"] = freeTop;
    j["freeWidth"] = freeWidth;
    j["freeHeight"] = freeHeight;
    return j;
}

// d holds the defaults, which fill in every missing number key; a missing or unknown preset name
// falls back to original.
CropConfig CropConfig::fromJson(const Json& json)
{
    const CropConfig d;
    CropConfig c;
    c.preset = enumFromJson(presetNames, json, "preset", CropAspectPreset::original);
    c.customWidth = json_read::number(json, "customWidth", d.customWidth);
    c.customHeight = json_read::number(json, "customHeight", d.customHeight);
    c.centerX = json_read::number(json, "centerX", d.centerX);
    c.centerY = json_read::number(json, "centerY", d.centerY);
    c.zoom = json_read::number(json, "zoom", d.zoom);
    c.freeLeft = json_read::number(json, "freeLeft", d.freeLeft);
    c.freeTop = json_read::number(json, "freeTop", d.freeTop);
    c.freeWidth = json_read::number(json, "freeWidth", d.freeWidth);
    c.freeHeight = json_read::number(json, "freeHeight", d.freeHeight);
    return c;
}

std::optional<double> CropConfig::resolvedAspect() const
{
    switch (preset) {
    case CropAspectPreset::original:
    case CropAspectPreset::free:
        return std::nullopt;
    case CropAspectPreset::custom: {
        // Written as a negated test so that zero, negative and NaN sides all give none, because
        // every comparison with NaN is false.
        if (!(customWidth > 0 && customHeight > 0))
            return std::nullopt;
        // Extreme sides (1e308 against 1e-308) overflow or vanish; such a ratio would only
        // lead to a division by zero later, so the photo's own shape applies instead.
        const double ratio = customWidth / customHeight;
        if (!std::isfinite(ratio) || ratio <= 0)
            return std::nullopt;
        return ratio;
    }
    // Only the fixed presets reach this branch; each has a positive ratio in the table.
    default:
        return CropAspectPresetX::aspectRatio(preset);
    }
}

// For free, the ratio is that of the rectangle in pixels: 0.8 × 4000 over 0.8 × 3000 gives 1.333.
// Otherwise a missing ratio falls back to the photo's own width / height.
double CropConfig::aspectFor(double width, double height) const
{
    if (preset == CropAspectPreset::free)
        return (freeWidth * width) / (freeHeight * height);
    return resolvedAspect().value_or(width / height);
}

// The sides are clamped first so that the corner can then be limited to 1 minus the side:
// freeWidth 0.9 with freeLeft 0.5 gives freeLeft 0.1.
CropConfig CropConfig::clampedFree() const
{
    CropConfig out = *this;
    out.freeWidth = safeClamp(freeWidth, minFreeSide, 1.0);
    out.freeHeight = safeClamp(freeHeight, minFreeSide, 1.0);
    out.freeLeft = safeClamp(freeLeft, 0.0, 1.0 - out.freeWidth);
    out.freeTop = safeClamp(freeTop, 0.0, 1.0 - out.freeHeight);
    return out;
}

// Free resets only its rectangle to the whole photo; the other presets reset only zoom and centre,
// so the settings of the inactive mode stay as they were.
CropConfig CropConfig::fitted() const
{
    CropConfig out = *this;
    if (preset == CropAspectPreset::free) {
        out.freeLeft = 0;
        out.freeTop = 0;
        out.freeWidth = 1;
        out.freeHeight = 1;
    } else {
        out.zoom = 1;
        out.centerX = 0.5;
        out.centerY = 0.5;
    }
    return out;
}

} // namespace quilra
