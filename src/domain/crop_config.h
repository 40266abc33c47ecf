#pragma once

#include "domain/json_read.h"

#include <QString>

#include <array>
#include <optional>

namespace quilra {

// The aspect-ratio choices of the Crop tab, in the order it offers them.
enum class CropAspectPreset {
    original,
    free,
    instagramSquare,
    instagramPortrait,
    instagramStory,
    youtubeLandscape,
    facebookLandscape,
    twitterLandscape,
    linkedInPortrait,
    custom,
};

constexpr int cropAspectPresetCount = 10;

const std::array<CropAspectPreset, cropAspectPresetCount>& allCropAspectPresets();
// The label shown in the Crop tab ("IG 4:5").
QString cropAspectPresetLabel(CropAspectPreset preset);
// The value name stored in the JSON form ("instagramPortrait").
QString cropAspectPresetName(CropAspectPreset preset);
// The preset with exactly this value name.
std::optional<CropAspectPreset> cropAspectPresetFromName(const QString& name);

struct CropAspectPresetX {
    CropAspectPresetX() = delete;
    // Width / height of a fixed preset; none for original, free and custom.
    static std::optional<double> aspectRatio(CropAspectPreset preset);
};

// The workspace-wide crop. Values are kept as given; the geometry clamps what it uses.
struct CropConfig {
    CropAspectPreset preset = CropAspectPreset::original;
    double customWidth = 4;
    double customHeight = 5;
    double centerX = 0.5;
    double centerY = 0.5;
    double zoom = 1;
    double freeLeft = 0.1;
    double freeTop = 0.1;
    double freeWidth = 0.8;
    double freeHeight = 0.8;

    // The values to replace; the others keep theirs (`config.copyWith({.zoom = 2})`).
    struct Changes {
        std::optional<CropAspectPreset> preset = std::nullopt;
        std::optional<double> customWidth = std::nullopt;
        std::optional<double> customHeight = std::nullopt;
        std::optional<double> centerX = std::nullopt;
        std::optional<double> centerY = std::nullopt;
        std::optional<double> zoom = std::nullopt;
        std::optional<double> freeLeft = std::nullopt;
        std::optional<double> freeTop = std::nullopt;
        std::optional<double> freeWidth = std::nullopt;
        std::optional<double> freeHeight = std::nullopt;
    };
    CropConfig copyWith(const Changes& changes) const;

    Json toJson() const;
    // Throws JsonTypeError when a number key holds another JSON type.
    static CropConfig fromJson(const Json& json);

    // The preset's ratio, the custom ratio, or none (the photo's own shape).
    std::optional<double> resolvedAspect() const;
    // The aspect ratio of the crop on a photo `width` × `height` pixels.
    double aspectFor(double width, double height) const;
    // The free rectangle forced inside the photo, at least 0.08 of each side.
    CropConfig clampedFree() const;
    // As much of the photo as the preset allows.
    CropConfig fitted() const;

    bool operator==(const CropConfig&) const = default;
};

} // namespace quilra
