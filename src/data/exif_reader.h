#pragma once

#include "domain/exif_data.h"
#include "platform/exif/exif_tag_map.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace quilra {

// Reads a photo's EXIF data into the caption fields: through the tag parser on a bounded
// part of the file, and through the host's properties when the parser finds nothing.
// Without state; one constant instance serves every caller.
class ExifReader {
public:
    // The file's EXIF data. A missing or empty file gives the empty record without asking
    // the host; errors of opening or reading the file are thrown (FileError).
    QCoro::Task<ExifData> readFile(QString path) const;
    // The EXIF data of bytes held in memory (the parser only). Never fails.
    QCoro::Task<ExifData> read(QByteArray bytes) const;

    // The most of a file the parser sees: first 512 KiB (8 MiB for RAW and TIFF files),
    // then 24 MiB for RAW and TIFF files above 8 MiB, or the whole of other files up to
    // 32 MiB; each only when the step before found no tags.
    static constexpr std::int64_t firstBound = 512 * 1024;
    static constexpr std::int64_t firstBoundLarge = 8 * 1024 * 1024;
    static constexpr std::int64_t retryBoundLarge = 24 * 1024 * 1024;
    static constexpr std::int64_t wholeFileBound = 32 * 1024 * 1024;

    using Lookup = std::function<std::optional<QString>(const QStringList& keys)>;

private:
    static ExifTagMap _tagsFromBytes(const QByteArray& bytes);
    static ExifTagMap _tagsFromFile(const QString& path, std::int64_t length, bool large);
    static ExifData _fromTagMap(const ExifTagMap& tags);
    static ExifData _fromStringMap(const QMap<QString, QString>& map);
    static ExifData _fromLookup(const Lookup& lookup);
};

} // namespace quilra
