#pragma once

#include "domain/exif_data.h"
#include "domain/overlay_config.h"

#include <QString>
#include <QStringList>

namespace quilra {

// The caption text stamped on a photo: the notes on the first line, then the shown EXIF
// fields joined by "  |  ".
class CaptionBuilder {
public:
    CaptionBuilder() = delete;

    // One part per enabled field that has a non-blank value, in ExifField order: the
    // field's label, ": " and the value as stored, or the value alone without labels.
    static QStringList fieldParts(const ExifData& exif, const OverlayConfig& config);

    // The trimmed notes, a line break, then the joined parts; either alone when the other
    // is empty.
    static QString overlayText(const OverlayConfig& config, const ExifData& exif, const QString& notes);
};

} // namespace quilra
