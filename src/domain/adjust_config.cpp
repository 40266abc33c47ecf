/*
 * Reads, writes, clamps and edits the adjustment records declared in the header. Each group of
 * numeric fields is listed once in a table of key, pointer to member and range, and fromJson,
 * toJson and clamped all walk those same tables, so a field added to a table is read, written and
 * clamped alike. Every fromJson reads each value with a default and ends in clamped, so a record
 * built from JSON is always in range. The reset and remove edits go through copyWith and do not
 * clamp, while upsertMask clamps the mask it stores.
 */
#include "domain/adjust_config.h"

#include "platform/math/safe_clamp.h"

#include <atomic>
#include <chrono>

namespace quilra {

namespace {

// A JSON key tied to one double of AdjustConfig and its clamp range lo..hi; the same entry drives
// reading, writing and clamping.
struct NumberField {
    const char* key;
    double AdjustConfig::*member;
    double lo;
    double hi;
};

// The scalar fields in declaration (and JSON) order, "hsl" standing between curveWhites
// and vignette.
constexpr NumberField toneFields[] = {
    {"exposure", &AdjustConfig::exposure, -1, 1},
    {"brightness", &AdjustConfig::brightness, -1, 1},
    {"contrast", &AdjustConfig::contrast, -1, 1},
    {"highlights", &AdjustConfig::highlights, -1, 1},
    {"shadows", &AdjustConfig::shadows, -1, 1},
    {"fade", &AdjustConfig::fade, 0, 1},
    {"saturation", &AdjustConfig::saturation, -1, 1},
    {"vibrance", &AdjustConfig::vibrance, -1, 1},
    {"warmth", &AdjustConfig::warmth, -1, 1},
    {"tint", &AdjustConfig::tint, -1, 1},
    {"texture", &AdjustConfig::texture, -1, 1},
    {"clarity", &AdjustConfig::clarity, -1, 1},
    {"dehaze", &AdjustConfig::dehaze, 0, 1},
    {"sharpness", &AdjustConfig::sharpness, 0, 1},
    {"curveBlacks", &AdjustConfig::curveBlacks, -1, 1},
    {"curveShadows", &AdjustConfig::curveShadows, -1, 1},
    {"curveMidtones", &AdjustConfig::curveMidtones, -1, 1},
    {"curveHighlights", &AdjustConfig::curveHighlights, -1, 1},
    {"curveWhites", &AdjustConfig::curveWhites, -1, 1},
};

// Kept apart from toneFields so that toJson writes these after "hsl" and fromJson reads them with
// the record's own defaults (midpoint 0.55) rather than 0.
constexpr NumberField vignetteFields[] = {
    {"vignette", &AdjustConfig::vignette, 0, 1},
    {"vignetteMidpoint", &AdjustConfig::vignetteMidpoint, 0, 1},
};

// The same pairing of key, member and range for the doubles of LocalMask.
struct MaskNumberField {
    const char* key;
    double LocalMask::*member;
    double lo;
    double hi;
};

// Missing keys fall back to a default LocalMask's values; the radii never go below 0.05, so a
// stored radiusX of 0 becomes 0.05.
constexpr MaskNumberField maskFields[] = {
    {"centerX", &LocalMask::centerX, 0, 1},
    {"centerY", &LocalMask::centerY, 0, 1},
    {"radiusX", &LocalMask::radiusX, 0.05, 1},
    {"radiusY", &LocalMask::radiusY, 0.05, 1},
    {"startX", &LocalMask::startX, 0, 1},
    {"startY", &LocalMask::startY, 0, 1},
    {"endX", &LocalMask::endX, 0, 1},
    {"endY", &LocalMask::endY, 0, 1},
    {"feather", &LocalMask::feather, 0, 1},
};

// The mask's own adjustments, read with a default of 0; hasLocalAdjust looks at these three only.
constexpr MaskNumberField maskLocalFields[] = {
    {"exposure", &LocalMask::exposure, -1, 1},
    {"contrast", &LocalMask::contrast, -1, 1},
    {"warmth", &LocalMask::warmth, -1, 1},
};

// Must follow the HslBand enumerator order, since hslBandName indexes this array by the enum's
// integer value.
constexpr std::array<const char*, hslBandCount> bandNames = {
    "reds", "oranges", "yellows", "greens", "aquas", "blues", "purples", "magentas",
};

// Same order as HslBand; operator[] picks a member by the band's integer value 0..7.
constexpr HslBandValues HslAdjust::*bandMembers[hslBandCount] = {
    &HslAdjust::reds, &HslAdjust::oranges, &HslAdjust::yellows, &HslAdjust::greens,
    &HslAdjust::aquas, &HslAdjust::blues, &HslAdjust::purples, &HslAdjust::magentas,
};

// Shared clamp for the three HSL shifts, whose range is -1..1.
double unit(double v)
{
    return safeClamp(v, -1.0, 1.0);
}

} // namespace

// ---- HslBand ----

const std::array<HslBand, hslBandCount>& allHslBands()
{
    // Built once on first call; function-local static initialisation is thread-safe in C++.
    static const std::array<HslBand, hslBandCount> bands = {
        HslBand::reds, HslBand::oranges, HslBand::yellows, HslBand::greens,
        HslBand::aquas, HslBand::blues, HslBand::purples, HslBand::magentas,
    };
    return bands;
}

const char* hslBandName(HslBand band)
{
    // No range check: `band` must be one of the eight enumerators.
    return bandNames[static_cast<int>(band)];
}

// ---- HslBandValues ----

HslBandValues HslBandValues::fromJson(const Json& json)
{
    // HslAdjust::fromJson passes a null value for a band it did not find, which yields the zero
    // band.
    if (json.is_null())
        return {};
    HslBandValues v;
    // A missing key reads as 0; out-of-range values are clamped on return, e.g. hue 1.4 becomes 1.
    v.hue = json_read::number(json, "hue", 0);
    v.saturation = json_read::number(json, "saturation", 0);
    v.luminance = json_read::number(json, "luminance", 0);
    return v.clamped();
}

Json HslBandValues::toJson() const
{
    Json j = Json::object();
    j["hue"] = hue;
    j["saturation"] = saturation;
    j["luminance"] = luminance;
    return j;
}

HslBandValues HslBandValues::clamped() const
{
    return {unit(hue), unit(saturation), unit(luminance)};
}

// ---- HslAdjust ----

const HslAdjust& HslAdjust::neutral()
{
    // A default-constructed record with every band zero, returned by reference for the life of the
    // program.
    static const HslAdjust value;
    return value;
}

HslAdjust HslAdjust::fromJson(const Json& json)
{
    if (json.is_null())
        return neutral();
    HslAdjust h;
    for (HslBand band : allHslBands()) {
        // When no object is found for the band's key, a null Json is passed, giving the zero band
        // for it.
        const Json* b = json_read::object(json, hslBandName(band));
        h[band] = HslBandValues::fromJson(b ? *b : Json());
    }
    return h.clamped();
}

Json HslAdjust::toJson() const
{
    Json j = Json::object();
    for (HslBand band : allHslBands())
        j[hslBandName(band)] = (*this)[band].toJson();
    return j;
}

HslAdjust HslAdjust::clamped() const
{
    HslAdjust h;
    for (HslBand band : allHslBands())
        h[band] = (*this)[band].clamped();
    return h;
}

bool HslAdjust::isNeutral() const
{
    for (HslBand band : allHslBands()) {
        if (!(*this)[band].isZero())
            return false;
    }
    return true;
}

const HslBandValues& HslAdjust::operator[](HslBand band) const
{
    // Looks up the member pointer by the band's index and returns that member of this record.
    return this->*bandMembers[static_cast<int>(band)];
}

HslBandValues& HslAdjust::operator[](HslBand band)
{
    return this->*bandMembers[static_cast<int>(band)];
}

HslAdjust HslAdjust::withBand(HslBand band, const HslBandValues& values) const
{
    HslAdjust copy = *this;
    // Only the replaced band is clamped; the others are copied as they are.
    copy[band] = values.clamped();
    return copy;
}

// ---- LocalMask ----

QString LocalMask::newId()
{
    // Shared by every thread; incremented before use, so the first id ends in "_1", and two ids
    // made in the same microsecond still differ, e.g. "m123456_7" and "m123456_8".
    static std::atomic<std::uint64_t> counter{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::uint64_t n = ++counter;
    return QStringLiteral("m%1_%2").arg(static_cast<qint64>(micros)).arg(n);
}

LocalMask LocalMask::radial()
{
    LocalMask m;
    // radial is the default kind, so only the id needs setting.
    m.id = newId();
    return m;
}

LocalMask LocalMask::linear()
{
    LocalMask m;
    m.id = newId();
    m.kind = LocalMaskKind::linear;
    return m;
}

LocalMask LocalMask::fromJson(const Json& json)
{
    LocalMask m;
    const std::optional<QString> id = json_read::optionalText(json, "id");
    // A stored id is kept, so a mask keeps its identity across save and load; only a missing id
    // gets a fresh one.
    m.id = id ? *id : newId();
    m.name = json_read::text(json, "name", QString()).trimmed();
    // Any kind other than exactly "linear", missing included, reads as radial.
    m.kind = json_read::text(json, "kind", QString()) == QLatin1String("linear") ? LocalMaskKind::linear
                                                                                 : LocalMaskKind::radial;
    for (const MaskNumberField& f : maskFields)
        m.*f.member = json_read::number(json, f.key, LocalMask{}.*f.member);
    m.invert = json_read::boolean(json, "invert", false);
    for (const MaskNumberField& f : maskLocalFields)
        m.*f.member = json_read::number(json, f.key, 0);
    return m.clamped();
}

LocalMask LocalMask::fromLegacyRadial(const Json& json)
{
    // A non-object legacy value becomes an empty object, which reads as a default radial mask with
    // a new id.
    Json copy = json.is_object() ? json : Json::object();
    const Json* id = json_read::find(copy, "id");
    if (!id)
        copy["id"] = toJsonText(newId());
    // Forces radial whatever kind the old data held.
    copy["kind"] = "radial";
    return fromJson(copy);
}

Json LocalMask::toJson() const
{
    Json j = Json::object();
    j["id"] = toJsonText(id);
    j["name"] = toJsonText(name);
    // fromJson reads anything but "linear" as radial, so these two strings round-trip.
    j["kind"] = kind == LocalMaskKind::linear ? "linear" : "radial";
    for (const MaskNumberField& f : maskFields)
        j[f.key] = this->*f.member;
    j["invert"] = invert;
    for (const MaskNumberField& f : maskLocalFields)
        j[f.key] = this->*f.member;
    return j;
}

LocalMask LocalMask::clamped() const
{
    // Only the numeric fields change; id, name, kind and invert are copied as they are.
    LocalMask m = *this;
    for (const MaskNumberField& f : maskFields)
        m.*f.member = safeClamp(m.*f.member, f.lo, f.hi);
    for (const MaskNumberField& f : maskLocalFields)
        m.*f.member = safeClamp(m.*f.member, f.lo, f.hi);
    return m;
}

QString LocalMask::kindLabel() const
{
    return kind == LocalMaskKind::linear ? QStringLiteral("Linear") : QStringLiteral("Radial");
}

// ---- AdjustConfig ----

AdjustConfig AdjustConfig::fromJson(const Json& json)
{
    AdjustConfig c;
    for (const NumberField& f : toneFields)
        c.*f.member = json_read::number(json, f.key, 0);
    const Json* hsl = json_read::object(json, "hsl");
    // A missing "hsl" object gives the neutral record.
    c.hsl = HslAdjust::fromJson(hsl ? *hsl : Json());
    for (const NumberField& f : vignetteFields)
        c.*f.member = json_read::number(json, f.key, AdjustConfig{}.*f.member);
    // The masks are read unbounded here; the clamped call below trims them to maxMasks.
    c.masks = _masksFromJson(json);
    return c.clamped();
}

std::vector<LocalMask> AdjustConfig::_masksFromJson(const Json& json)
{
    std::vector<LocalMask> masks;
    // A "masks" array wins even when empty: {"masks": [], "radialMask": {...}} gives no masks.
    // Elements that are not objects are skipped.
    const Json* list = json_read::find(json, "masks");
    if (list && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object())
                masks.push_back(LocalMask::fromJson(element));
        }
        return masks;
    }
    // Reached only when there is no "masks" array.
    const Json* legacy = json_read::find(json, "radialMask");
    if (legacy && legacy->is_object())
        masks.push_back(LocalMask::fromLegacyRadial(*legacy));
    return masks;
}

Json AdjustConfig::toJson() const
{
    Json j = Json::object();
    for (const NumberField& f : toneFields)
        j[f.key] = this->*f.member;
    j["hsl"] = hsl.toJson();
    for (const NumberField& f : vignetteFields)
        j[f.key] = this->*f.member;
    // Always writes "masks" and never "radialMask", so a record read in the legacy form is saved
    // in the current one.
    Json list = Json::array();
    for (const LocalMask& m : masks)
        list.push_back(m.toJson());
    j["masks"] = std::move(list);
    return j;
}

AdjustConfig AdjustConfig::clamped() const
{
    AdjustConfig c = *this;
    for (const NumberField& f : toneFields)
        c.*f.member = safeClamp(c.*f.member, f.lo, f.hi);
    for (const NumberField& f : vignetteFields)
        c.*f.member = safeClamp(c.*f.member, f.lo, f.hi);
    c.hsl = hsl.clamped();
    // Keeps the first maxMasks masks in order: ten stored masks keep the first eight.
    c.masks.clear();
    for (std::size_t i = 0; i < masks.size() && i < maxMasks; ++i)
        c.masks.push_back(masks[i].clamped());
    return c;
}

bool AdjustConfig::isNeutral() const
{
    for (const NumberField& f : toneFields) {
        // Exact comparison: a value of 0.001 already makes the record non-neutral.
        if (this->*f.member != 0)
            return false;
    }
    // vignetteMidpoint is ignored, and masks count only when one has a non-zero local adjustment,
    // so a mask with all three at 0 leaves the record neutral.
    return hsl.isNeutral() && vignette == 0 && !hasLocalMasks();
}

bool AdjustConfig::needsPixelOps() const
{
    // exposure, brightness, contrast, fade, saturation, warmth, tint, vignette and the masks are
    // not tested, so a record changing only those gives false.
    return highlights != 0 || shadows != 0 || vibrance != 0 || texture != 0 || clarity != 0 || dehaze != 0 ||
           sharpness != 0 || !curveIsNeutral() || !hsl.isNeutral();
}

bool AdjustConfig::curveIsNeutral() const
{
    return curveBlacks == 0 && curveShadows == 0 && curveMidtones == 0 && curveHighlights == 0 && curveWhites == 0;
}

bool AdjustConfig::hasLocalMasks() const
{
    // True as soon as one mask has a non-zero exposure, contrast or warmth.
    for (const LocalMask& m : masks) {
        if (m.hasLocalAdjust())
            return true;
    }
    return false;
}

AdjustConfig AdjustConfig::resetLight() const
{
    return copyWith([](AdjustConfig& c) {
        c.exposure = c.brightness = c.contrast = c.highlights = c.shadows = c.fade = 0;
    });
}

AdjustConfig AdjustConfig::resetColor() const
{
    return copyWith([](AdjustConfig& c) { c.saturation = c.vibrance = c.warmth = c.tint = 0; });
}

AdjustConfig AdjustConfig::resetCurve() const
{
    return copyWith([](AdjustConfig& c) {
        c.curveBlacks = c.curveShadows = c.curveMidtones = c.curveHighlights = c.curveWhites = 0;
    });
}

AdjustConfig AdjustConfig::resetHsl() const
{
    return copyWith([](AdjustConfig& c) { c.hsl = HslAdjust::neutral(); });
}

AdjustConfig AdjustConfig::resetEffects() const
{
    return copyWith([](AdjustConfig& c) {
        c.texture = c.clarity = c.dehaze = c.sharpness = c.vignette = 0;
        // The midpoint returns to its default 0.55 rather than 0.
        c.vignetteMidpoint = AdjustConfig{}.vignetteMidpoint;
    });
}

AdjustConfig AdjustConfig::resetMask() const
{
    return copyWith([](AdjustConfig& c) { c.masks.clear(); });
}

AdjustConfig AdjustConfig::upsertMask(const LocalMask& mask) const
{
    // Edits a copy of the list so this record stays unchanged.
    std::vector<LocalMask> list = masks;
    for (LocalMask& existing : list) {
        // Only the first mask with this id is replaced; any later one with the same id stays.
        if (existing.id == mask.id) {
            existing = mask.clamped();
            return copyWith([&](AdjustConfig& c) { c.masks = std::move(list); });
        }
    }
    // With eight masks already, a mask with a new id leaves the record as it is.
    if (list.size() >= static_cast<std::size_t>(maxMasks))
        return *this;
    list.push_back(mask.clamped());
    return copyWith([&](AdjustConfig& c) { c.masks = std::move(list); });
}

AdjustConfig AdjustConfig::removeMask(const QString& id) const
{
    // The remaining masks keep their order; an unknown id gives an equal copy.
    std::vector<LocalMask> list;
    for (const LocalMask& m : masks) {
        if (m.id != id)
            list.push_back(m);
    }
    return copyWith([&](AdjustConfig& c) { c.masks = std::move(list); });
}

} // namespace quilra
