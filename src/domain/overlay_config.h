#pragma once

#include "domain/caption_font.h"
#include "domain/exif_field.h"
#include "domain/json_read.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quilra {

// Where the caption goes: across the full width at the bottom or top edge, or as a box
// in one corner.
enum class LayoutMode {
    barBottom,
    barTop,
    cornerTopLeft,
    cornerTopRight,
    cornerBottomLeft,
    cornerBottomRight,
};

QString layoutModeName(LayoutMode mode);
std::optional<LayoutMode> layoutModeFromName(const QString& name);

// The style of the band or box behind the caption.
enum class CaptionBackground {
    solid,
    soft,
    transparent,
};

QString captionBackgroundName(CaptionBackground background);
std::optional<CaptionBackground> captionBackgroundFromName(const QString& name);
// The caption opacity that choosing the background sets: 0.9, 0.6 or 0.0.
double captionBackgroundOpacity(CaptionBackground background);

// The caption fields shown by default, in this order.
const std::vector<ExifField>& defaultEnabledFields();

// The caption stamped on every photo: which EXIF fields, how it is laid out, coloured,
// backed and sized. No range is enforced here; `captionOpacity` is clamped when read from
// JSON and through `backgroundOpacity`, the font size made from `fontScale` by the painter.
struct OverlayConfig {
    LayoutMode layout = LayoutMode::barBottom;
    // A set in insertion order (no repeats); the caption lists the fields in ExifField order.
    std::vector<ExifField> enabled = defaultEnabledFields();
    bool showLabels = true;
    std::uint32_t textColorValue = 0xFFF7F4EA; // ARGB
    CaptionBackground captionBackground = CaptionBackground::soft;
    double captionOpacity = 0.6;
    CaptionFont font = CaptionFont::inter;
    double fontScale = 0.016; // of the canvas width
    QString notes;            // used when a photo has no notes of its own

    bool operator==(const OverlayConfig&) const = default;

    // The values to replace; the others keep theirs (`config.copyWith({.notes = text})`).
    struct Changes {
        std::optional<LayoutMode> layout = std::nullopt;
        std::optional<std::vector<ExifField>> enabled = std::nullopt;
        std::optional<bool> showLabels = std::nullopt;
        std::optional<std::uint32_t> textColorValue = std::nullopt;
        std::optional<CaptionBackground> captionBackground = std::nullopt;
        std::optional<double> captionOpacity = std::nullopt;
        std::optional<CaptionFont> font = std::nullopt;
        std::optional<double> fontScale = std::nullopt;
        std::optional<QString> notes = std::nullopt;
    };
    // No clamping.
    OverlayConfig copyWith(const Changes& changes) const;

    QColor textColor() const;
    // captionOpacity clamped to 0..1.
    double backgroundOpacity() const;
    // The background an opacity stands for: at most 0.05 transparent, at least 0.85 solid,
    // soft between (the opacity clamped to 0..1 first).
    static CaptionBackground backgroundForOpacity(double opacity);
    // A copy whose `enabled` has `field` appended (when on and absent) or removed (when off).
    OverlayConfig toggleField(ExifField field, bool on) const;

    Json toJson() const;
    // Throws JsonTypeError when a present value has the wrong JSON type; unknown names
    // fall back to their defaults.
    static OverlayConfig fromJson(const Json& json);
};

} // namespace quilra
