/*
 * Builds caption text from EXIF fields and notes. fieldParts walks every field in allExifFields
 * order and keeps those that are listed in config.enabled and have a non-blank value. overlayText
 * joins these parts and puts the trimmed notes on a line above them.
 */
#include "domain/caption_builder.h"

#include <algorithm>

namespace quilra {

QStringList CaptionBuilder::fieldParts(const ExifData& exif, const OverlayConfig& config)
{
    QStringList parts;
    for (ExifField field : allExifFields()) {
        // A membership test per field, so the order and duplicates of config.enabled do not change
        // the result.
        if (std::find(config.enabled.begin(), config.enabled.end(), field) == config.enabled.end())
            continue;
        const std::optional<QString>& value = exif.field(field);
        if (!value || value->trimmed().isEmpty())
            continue;
        parts << (config.showLabels ? exifFieldLabel(field) + QStringLiteral(": ") + *value : *value);
    }
    return parts;
}

QString CaptionBuilder::overlayText(const OverlayConfig& config, const ExifData& exif, const QString& notes)
{
    const QString trimmedNotes = notes.trimmed();
    const QString joined = fieldParts(exif, config).join(QStringLiteral("  |  "));
    if (trimmedNotes.isEmpty())
        return joined;
    if (joined.isEmpty())
        return trimmedNotes;
    return trimmedNotes + QLatin1Char('\n') + joined;
}

} // namespace quilra
