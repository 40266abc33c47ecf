#pragma once

// The adjustment settings of an edit: tone and colour values, tone curve, HSL bands,
// effects and local masks, with their JSON forms, defaults and clamps. Records are values;
// every edit makes a new one.

#include "domain/json_read.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace quilra {

enum class HslBand { reds, oranges, yellows, greens, aquas, blues, purples, magentas };

constexpr int hslBandCount = 8;

// Every band in order (index 0 to 7).
const std::array<HslBand, hslBandCount>& allHslBands();
// The band's value name, also its JSON key ("reds" …).
const char* hslBandName(HslBand band);

enum class LocalMaskKind { radial, linear };

// One band's hue, saturation and luminance shifts, each -1..1.
struct HslBandValues {
    double hue = 0;
    double saturation = 0;
    double luminance = 0;

    // A null value gives the zero band; otherwise the three numbers, then clamped.
    static HslBandValues fromJson(const Json& json);
    Json toJson() const;

    template<typename Edit>
    HslBandValues copyWith(Edit&& edit) const
    {
        HslBandValues copy = *this;
        edit(copy);
        return copy;
    }
    HslBandValues clamped() const;
    bool isZero() const { return hue == 0 && saturation == 0 && luminance == 0; }

    bool operator==(const HslBandValues&) const = default;
};

// The eight colour bands, in HslBand order.
struct HslAdjust {
    HslBandValues reds;
    HslBandValues oranges;
    HslBandValues yellows;
    HslBandValues greens;
    HslBandValues aquas;
    HslBandValues blues;
    HslBandValues purples;
    HslBandValues magentas;

    static const HslAdjust& neutral();
    // A null value gives the neutral record; otherwise every band read, then clamped.
    static HslAdjust fromJson(const Json& json);
    Json toJson() const;

    template<typename Edit>
    HslAdjust copyWith(Edit&& edit) const
    {
        HslAdjust copy = *this;
        edit(copy);
        return copy;
    }
    HslAdjust clamped() const;
    bool isNeutral() const;

    const HslBandValues& operator[](HslBand band) const;
    HslBandValues& operator[](HslBand band);
    // A copy with `band` replaced by `values` clamped.
    HslAdjust withBand(HslBand band, const HslBandValues& values) const;

    bool operator==(const HslAdjust&) const = default;
};

// A local adjustment limited to a soft-edged region; geometry in fractions of the canvas.
// Both geometry sets are always kept: a radial mask ignores the line ends, a linear mask
// ignores centre and radii.
struct LocalMask {
    QString id;
    QString name;
    LocalMaskKind kind = LocalMaskKind::radial;
    double centerX = 0.5;
    double centerY = 0.5;
    double radiusX = 0.35;
    double radiusY = 0.35;
    double startX = 0.5;
    double startY = 0.22;
    double endX = 0.5;
    double endY = 0.78;
    double feather = 0.45;
    bool invert = false;
    double exposure = 0;
    double contrast = 0;
    double warmth = 0;

    // New masks with a fresh id and every other field at its default.
    static LocalMask radial();
    static LocalMask linear();
    // "m", microseconds since the epoch, "_", a counter incremented before each use.
    static QString newId();

    static LocalMask fromJson(const Json& json);
    // The single radial mask of older stored settings.
    static LocalMask fromLegacyRadial(const Json& json);
    Json toJson() const;

    // Applies `edit` to a copy; the id, name and kind always stay as they were.
    template<typename Edit>
    LocalMask copyWith(Edit&& edit) const
    {
        LocalMask copy = *this;
        edit(copy);
        copy.id = id;
        copy.name = name;
        copy.kind = kind;
        return copy;
    }
    LocalMask clamped() const;
    bool hasLocalAdjust() const { return exposure != 0 || contrast != 0 || warmth != 0; }
    QString kindLabel() const;

    bool operator==(const LocalMask&) const = default;
};

struct AdjustConfig {
    static constexpr int maxMasks = 8;

    double exposure = 0;
    double brightness = 0;
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double fade = 0;
    double saturation = 0;
    double vibrance = 0;
    double warmth = 0;
    double tint = 0;
    double texture = 0;
    double clarity = 0;
    double dehaze = 0;
    double sharpness = 0;
    double curveBlacks = 0;
    double curveShadows = 0;
    double curveMidtones = 0;
    double curveHighlights = 0;
    double curveWhites = 0;
    HslAdjust hsl;
    double vignette = 0;
    double vignetteMidpoint = 0.55;
    std::vector<LocalMask> masks;

    // Reads the JSON form and returns it clamped.
    static AdjustConfig fromJson(const Json& json);
    Json toJson() const;

    // Applies `edit` to a copy; no clamping and no limit on the mask list here.
    template<typename Edit>
    AdjustConfig copyWith(Edit&& edit) const
    {
        AdjustConfig copy = *this;
        edit(copy);
        return copy;
    }
    AdjustConfig clamped() const;

    bool isNeutral() const;
    // True when a value that only the pixel engine applies is not exactly 0.
    bool needsPixelOps() const;
    bool curveIsNeutral() const;
    bool hasLocalMasks() const;

    AdjustConfig resetLight() const;
    AdjustConfig resetColor() const;
    AdjustConfig resetCurve() const;
    AdjustConfig resetHsl() const;
    AdjustConfig resetEffects() const;
    AdjustConfig resetMask() const;

    // Replaces the mask with the same id in place, or appends when there are fewer than
    // eight; the stored mask is the clamped one. A new mask beyond eight is dropped.
    AdjustConfig upsertMask(const LocalMask& mask) const;
    // Removes every mask with this id.
    AdjustConfig removeMask(const QString& id) const;

    bool operator==(const AdjustConfig&) const = default;

private:
    static std::vector<LocalMask> _masksFromJson(const Json& json);
};

} // namespace quilra
