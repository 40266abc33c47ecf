/*
 * Maps the caption settings to and from their stored JSON form and gives helpers that derive
 * values from them. The name tables turn the layout and background enums into stored names and
 * back. Reading is lenient about names and strict about JSON types: an unknown name falls back to
 * a default, while a present value of the wrong JSON type throws JsonTypeError. `fromJson` also
 * accepts an older colour form, the text field "textColor", beside the numeric ARGB field.
 * `copyWith` and `toggleField` return modified copies and leave the original untouched.
 */
#include "domain/overlay_config.h"

#include "domain/enum_names.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cmath>

namespace quilra {

namespace {

// These tables are used both to write names in `toJson` and to parse them in `fromJson`, so
// renaming an entry changes the stored format.
constexpr std::array<EnumName<LayoutMode>, 6> layoutNames{{
    {LayoutMode::barBottom, "barBottom"},
    {LayoutMode::barTop, "barTop"},
    {LayoutMode::cornerTopLeft, "cornerTopLeft"},
    {LayoutMode::cornerTopRight, "cornerTopRight"},
    {LayoutMode::cornerBottomLeft, "cornerBottomLeft"},
    {LayoutMode::cornerBottomRight, "cornerBottomRight"},
}};

constexpr std::array<EnumName<CaptionBackground>, 3> backgroundNames{{
    {CaptionBackground::solid, "solid"},
    {CaptionBackground::soft, "soft"},
    {CaptionBackground::transparent, "transparent"},
}};

// These are the ARGB values for the legacy "textColor" names "yellow" and "black", plus the colour
// used when neither colour field is usable.
constexpr std::uint32_t yellowText = 0xFFF2D36B;
constexpr std::uint32_t blackText = 0xFF111111;
constexpr std::uint32_t defaultText = 0xFFF7F4EA;

// Any JSON number as a 32-bit colour: truncated towards zero, then its low 32 bits (two's
// complement for negative values). A number that is not finite cannot be converted.
std::uint32_t colorFromNumber(const Json& v, std::string_view key)
{
    // An unsigned value above 32 bits keeps only its low 32 bits.
    if (v.is_number_unsigned())
        return static_cast<std::uint32_t>(v.get<std::uint64_t>());
    // A negative integer goes through uint64 to keep its two's complement bits, so -1 becomes
    // 0xFFFFFFFF.
    if (v.is_number_integer())
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v.get<std::int64_t>()));
    if (!v.is_number())
        throw JsonTypeError(key, "a number", v);
    const double d = v.get<double>();
    if (!std::isfinite(d))
        throw JsonTypeError(key, "a finite number", v);
    // A worked case: 4294967297.7 truncates to 4294967297, and fmod then gives 1. For -1.0, fmod
    // gives -1, and adding the modulus gives 4294967295, the same result as the integer path.
    constexpr double modulus = 4294967296.0;
    double low = std::fmod(std::trunc(d), modulus); // exact for doubles
    if (low < 0)
        low += modulus;
    return static_cast<std::uint32_t>(low);
}

std::uint32_t readTextColor(const Json& json)
{
    // When the numeric key is present it wins, and the legacy key is never looked at.
    if (const Json* v = json_read::find(json, "textColorValue"))
        return colorFromNumber(*v, "textColorValue");
    const Json* legacy = json_read::find(json, "textColor");
    // A legacy value that is not a string, or an unknown name, falls to the default colour instead
    // of throwing.
    if (legacy && legacy->is_string()) {
        const std::string& name = legacy->get_ref<const std::string&>();
        if (name == "yellow")
            return yellowText;
        if (name == "black")
            return blackText;
    }
    return defaultText;
}

std::vector<ExifField> readEnabled(const Json& json)
{
    const Json* list = json_read::array(json, "enabled");
    // Only a missing or null array gives the defaults. A stored empty array stays empty, so all
    // fields stay off.
    if (!list)
        return defaultEnabledFields();
    std::vector<ExifField> fields;
    for (const Json& item : *list) {
        if (!item.is_string())
            throw JsonTypeError("enabled", "an array of texts", item);
        // Unknown names become camera, and repeats are dropped. For example, ["foo", "camera",
        // "iso"] reads as [camera, iso].
        const ExifField f =
            exifFieldFromName(QString::fromStdString(item.get_ref<const std::string&>())).value_or(ExifField::camera);
        if (std::find(fields.begin(), fields.end(), f) == fields.end())
            fields.push_back(f);
    }
    return fields;
}

} // namespace

QString layoutModeName(LayoutMode mode)
{
    return enumName(layoutNames, mode);
}

std::optional<LayoutMode> layoutModeFromName(const QString& name)
{
    return enumFromName(layoutNames, name);
}

QString captionBackgroundName(CaptionBackground background)
{
    return enumName(backgroundNames, background);
}

std::optional<CaptionBackground> captionBackgroundFromName(const QString& name)
{
    return enumFromName(backgroundNames, name);
}

double captionBackgroundOpacity(CaptionBackground background)
{
    switch (background) {
    case CaptionBackground::solid:
        return 0.9;
    case CaptionBackground::soft:
        return 0.6;
    case CaptionBackground::transparent:
        return 0.0;
    }
    // Reached only for a value outside the enum's listed cases.
    return 0.6;
}

const std::vector<ExifField>& defaultEnabledFields()
{
    // The vector is built once, on the first call, and the same reference is returned every time
    // after.
    static const std::vector<ExifField> fields{ExifField::camera,   ExifField::lens, ExifField::shutter,
                                               ExifField::aperture, ExifField::iso,  ExifField::focalLength,
                                               ExifField::dateTime};
    return fields;
}

OverlayConfig OverlayConfig::copyWith(const Changes& c) const
{
    OverlayConfig out = *this;
    out.layout = c.layout.value_or(layout);
    if (c.enabled)
        out.enabled = *c.enabled;
    out.showLabels = c.showLabels.value_or(showLabels);
    out.textColorValue = c.textColorValue.value_or(textColorValue);
    out.captionBackground = c.captionBackground.value_or(captionBackground);
    out.captionOpacity = c.captionOpacity.value_or(captionOpacity);
    out.font = c.font.value_or(font);
    out.fontScale = c.fontScale.value_or(fontScale);
    if (c.notes)
        out.notes = *c.notes;
    return out;
}

QColor OverlayConfig::textColor() const
{
    return QColor::fromRgba(textColorValue);
}

double OverlayConfig::backgroundOpacity() const
{
    return safeClamp(captionOpacity, 0.0, 1.0);
}

CaptionBackground OverlayConfig::backgroundForOpacity(double opacity)
{
    const double o = safeClamp(opacity, 0.0, 1.0);
    // Worked cases: 0.05 gives transparent, 0.5 gives soft, 0.85 gives solid, and 1.7 clamps to
    // 1.0 and gives solid.
    if (o <= 0.05)
        return CaptionBackground::transparent;
    if (o >= 0.85)
        return CaptionBackground::solid;
    return CaptionBackground::soft;
}

OverlayConfig OverlayConfig::toggleField(ExifField field, bool on) const
{
    OverlayConfig next = *this;
    auto it = std::find(next.enabled.begin(), next.enabled.end(), field);
    // Turning on a field that is already present, or turning off one that is absent, returns an
    // unchanged copy. A new field goes to the end, which keeps the insertion order.
    if (on && it == next.enabled.end())
        next.enabled.push_back(field);
    else if (!on && it != next.enabled.end())
        next.enabled.erase(it);
    return next;
}

Json OverlayConfig::toJson() const
{
    Json fields = Json::array();
    for (ExifField f : enabled)
        fields.push_back(exifFieldName(f).toStdString());
    Json j = Json::object();
    j["layout"] = layoutModeName(layout).toStdString();
    j["enabled"] = std::move(fields);
    j["showLabels"] = showLabels;
    // The ARGB value is written as an unsigned number, which `colorFromNumber` reads back
    // unchanged.
    j["textColorValue"] = textColorValue;
    j["captionBackground"] = captionBackgroundName(captionBackground).toStdString();
    j["captionOpacity"] = captionOpacity;
    j["font"] = captionFontName(font).toStdString();
    j["fontScale"] = fontScale;
    j["notes"] = toJsonText(notes);
    return j;
}

OverlayConfig OverlayConfig::fromJson(const Json& json)
{
    OverlayConfig c;
    // The background must be read before the opacity, because the opacity's default comes from it.
    // For example, "solid" with no "captionOpacity" gives 0.9.
    c.enabled = readEnabled(json);
    c.textColorValue = readTextColor(json);
    c.captionBackground = enumFromJson(backgroundNames, json, "captionBackground", CaptionBackground::soft);
    c.captionOpacity = safeClamp(
        json_read::number(json, "captionOpacity", captionBackgroundOpacity(c.captionBackground)), 0.0, 1.0);
    c.layout = enumFromJson(layoutNames, json, "layout", LayoutMode::barBottom);
    c.showLabels = json_read::boolean(json, "showLabels", true);
    // An absent font key is passed on as `nullopt`, and `captionFontFromName` chooses the result.
    c.font = captionFontFromName(json_read::optionalText(json, "font"));
    // The font scale is not clamped, so any stored number is kept.
    c.fontScale = json_read::number(json, "fontScale", 0.016);
    c.notes = json_read::text(json, "notes", QString());
    return c;
}

} // namespace quilra
