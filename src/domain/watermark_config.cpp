/*
 * Maps the watermark settings to and from their stored JSON form. The optional paths are written
 * as JSON null when empty, and null reads back as `nullopt`, so an empty value round-trips.
 * `copyWith` replaces only the given values, and its clear flags override any value given for the
 * same field. `fromJson` takes each missing number's fallback from a default-built config, so the
 * fallbacks always match the member initialisers.
 */
#include "domain/watermark_config.h"

#include "domain/enum_names.h"

namespace quilra {

namespace {

constexpr std::array<EnumName<WatermarkSource>, 3> sourceNames{{
    {WatermarkSource::none, "none"},
    {WatermarkSource::bundled, "bundled"},
    {WatermarkSource::file, "file"},
}};

Json optionalTextJson(const std::optional<QString>& text)
{
    // Writing null rather than omitting the key keeps the set of keys in the output fixed.
    return text ? toJsonText(*text) : Json(nullptr);
}

} // namespace

QString watermarkSourceName(WatermarkSource source)
{
    return enumName(sourceNames, source);
}

std::optional<WatermarkSource> watermarkSourceFromName(const QString& name)
{
    return enumFromName(sourceNames, name);
}

WatermarkConfig WatermarkConfig::copyWith(const Changes& c) const
{
    WatermarkConfig out = *this;
    out.source = c.source.value_or(source);
    // The clear flag is checked first, so `{.filePath = x, .clearFilePath = true}` leaves the path
    // empty.
    if (c.clearFilePath)
        out.filePath.reset();
    else if (c.filePath)
        out.filePath = c.filePath;
    if (c.clearLibraryId)
        out.libraryId.reset();
    else if (c.libraryId)
        out.libraryId = c.libraryId;
    out.offsetX = c.offsetX.value_or(offsetX);
    out.offsetY = c.offsetY.value_or(offsetY);
    out.widthFraction = c.widthFraction.value_or(widthFraction);
    out.opacity = c.opacity.value_or(opacity);
    return out;
}

Json WatermarkConfig::toJson() const
{
    Json j = Json::object();
    j["source"] = watermarkSourceName(source).toStdString();
    j["filePath"] = optionalTextJson(filePath);
    j["libraryId"] = optionalTextJson(libraryId);
    j["offsetX"] = offsetX;
    j["offsetY"] = offsetY;
    j["widthFraction"] = widthFraction;
    j["opacity"] = opacity;
    return j;
}

WatermarkConfig WatermarkConfig::fromJson(const Json& json)
{
    // A default-built config provides the fallbacks, so changing a member initialiser also changes
    // what a missing key reads as.
    const WatermarkConfig defaults;
    WatermarkConfig c;
    // An unknown name gives `none`, but a non-text value throws.
    c.source = enumFromJson(sourceNames, json, "source", WatermarkSource::none);
    c.filePath = json_read::optionalText(json, "filePath");
    c.libraryId = json_read::optionalText(json, "libraryId");
    c.offsetX = json_read::number(json, "offsetX", defaults.offsetX);
    c.offsetY = json_read::number(json, "offsetY", defaults.offsetY);
    c.widthFraction = json_read::number(json, "widthFraction", defaults.widthFraction);
    c.opacity = json_read::number(json, "opacity", defaults.opacity);
    return c;
}

} // namespace quilra
