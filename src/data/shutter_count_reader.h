#pragma once

#include "data/exif_reader.h"
#include "platform/bytes/tiff_ifd.h"
#include "platform/exif/exif_tag_map.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

namespace quilra {

// What the shutter-count screen shows for one file.
struct ShutterCountResult {
    std::optional<QString> path; // none for a picked file known only by its bytes
    QString fileName;
    std::optional<QByteArray> previewBytes; // the buffer itself when it is a JPEG
    std::optional<QString> camera;
    std::optional<QString> dateTime;
    std::optional<std::int64_t> count; // 1 … 4,999,999
    std::optional<QString> source;     // present exactly when `count` is
    QString note;

    bool hasFilesystemPath() const { return path && !path->isEmpty(); }

    bool operator==(const ShutterCountResult&) const = default;
};

// Reads a camera's shutter (actuation) count out of a photo file: the EXIF tags by name,
// a structured walk of Olympus files for tag 0x0938, the host's EXIF properties, and a
// byte-wise scan of Olympus files, in this order. Writes nothing; keeps no state.
class ShutterCountReader {
public:
    // The most that readPath reads and the blind scan looks at.
    static constexpr std::int64_t maxScanBytes = 25'165'824;
    // Work of one structured walk: IFDs searched, and bytes scanned for maker-note IFDs
    // (a multiple of the buffer's length). A walk that runs out finds nothing.
    static constexpr int walkVisitBudget = tiff::maxIfdVisits;
    static constexpr std::int64_t walkScanBudgetFactor = 2;
    // The counts the reader believes: 1 … 4,999,999.
    static constexpr bool isAcceptedCount(std::int64_t v) { return v > 0 && v < 5'000'000; }

    // A missing file gives a result with the note "File not found."; errors of reading the
    // file reach the caller.
    QCoro::Task<ShutterCountResult> readPath(QString path) const;
    // Never fails on malformed data. `path` enables the host step; `truncated` says that the
    // buffer is only the start of a longer file.
    QCoro::Task<ShutterCountResult> readBytes(QByteArray bytes, QString name,
                                              std::optional<QString> path = std::nullopt,
                                              bool truncated = false) const;

private:
    friend struct ShutterCountWalkProbe; // the byte-level searches, driven by the fuzz target

    using Found = std::optional<std::pair<std::int64_t, QString>>;

    struct WalkBudget {
        int visitsLeft = 0;
        std::int64_t scanBytesLeft = 0;
        bool exhausted = false;
    };
    using Visited = std::unordered_set<std::int64_t>;

    static Found _countFromTags(const ExifTagMap& tags);
    static Found _countFromOlympusStructured(QByteArrayView bytes, const ExifTagMap& tags,
                                             const std::optional<QString>& camera);
    static QCoro::Task<Found> _countFromPlatformTags(QString path);
    static Found _countFromOlympusBlindScan(QByteArrayView bytes, const ExifTagMap& tags,
                                            const std::optional<QString>& camera);

    static std::optional<std::int64_t> _walkTiffForTag(QByteArrayView buffer);
    static std::optional<std::int64_t> _searchIfd(QByteArrayView buffer, std::int64_t offset, bool little,
                                                  Visited& visited, int depth, WalkBudget& budget);
    static std::optional<QByteArrayView> _jpegExifTiffPayload(QByteArrayView buffer);
    static std::optional<std::int64_t> _findTagOffsetInRegion(QByteArrayView buffer, std::int64_t start,
                                                              std::int64_t end, bool little, WalkBudget& budget);
    static std::optional<std::int64_t> _blindScanTag(QByteArrayView buffer);
    static bool _isOlympusFamily(const ExifTagMap& tags, const std::optional<QString>& camera, QByteArrayView bytes);
    static bool _looksLikeOlympusMaker(QByteArrayView bytes);
    static std::optional<std::int64_t> _asInt(const std::optional<QString>& text);
    static std::int64_t _u16(QByteArrayView buffer, std::int64_t position, bool little);
    static std::int64_t _u32(QByteArrayView buffer, std::int64_t position, bool little);
    static std::optional<QByteArray> _previewBytes(const QByteArray& bytes);
    static std::optional<QString> _cameraFromTags(const ExifTagMap& tags);
    static QString _notFoundNote(const std::optional<QString>& camera);

    const ExifReader _exifReader{};
};

} // namespace quilra
