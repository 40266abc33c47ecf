#pragma once

#include "domain/json_read.h"

#include <QString>

#include <optional>

namespace quilra {

// Which logo is placed: none, the application's own logo, or the image file at `filePath`.
enum class WatermarkSource {
    none,
    bundled,
    file,
};

QString watermarkSourceName(WatermarkSource source);
std::optional<WatermarkSource> watermarkSourceFromName(const QString& name);

// The quick placements of the logo.
enum class WatermarkSnap {
    none,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

// The logo placed on every photo. Lengths are fractions of the canvas; nothing is clamped
// here (the workspace clamps the placement whenever it changes it).
struct WatermarkConfig {
    WatermarkSource source = WatermarkSource::none;
    std::optional<QString> filePath;  // the logo file, for `file`
    std::optional<QString> libraryId; // the watermark library entry the file belongs to
    double offsetX = 0.72;            // left edge, of the canvas width
    double offsetY = 0.08;            // top edge, of the canvas height
    double widthFraction = 0.18;      // of the canvas width; the height follows the logo
    double opacity = 0.85;

    bool operator==(const WatermarkConfig&) const = default;

    // The values to replace; the others keep theirs. A set clear flag empties its field,
    // whatever value is given for it.
    struct Changes {
        std::optional<WatermarkSource> source = std::nullopt;
        std::optional<QString> filePath = std::nullopt;
        std::optional<QString> libraryId = std::nullopt;
        std::optional<double> offsetX = std::nullopt;
        std::optional<double> offsetY = std::nullopt;
        std::optional<double> widthFraction = std::nullopt;
        std::optional<double> opacity = std::nullopt;
        bool clearFilePath = false;
        bool clearLibraryId = false;
    };
    // No clamping.
    WatermarkConfig copyWith(const Changes& changes) const;

    Json toJson() const;
    // Throws JsonTypeError when a present value has the wrong JSON type; an unknown source
    // name gives `none`.
    static WatermarkConfig fromJson(const Json& json);
};

} // namespace quilra
