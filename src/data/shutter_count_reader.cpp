/*
 * Reads a camera's shutter count from a file path or from a byte buffer. readPath accepts only a
 * regular file, reads at most maxScanBytes of it on a worker and hands that prefix to readBytes,
 * along with whether the file was longer. readBytes tries four searches in a fixed order and stops
 * at the first that yields a count: EXIF tag names, a structured TIFF walk of Olympus files, the
 * host's EXIF properties (only when a path is known) and a byte-wise scan of Olympus files. Tag
 * parsing and the byte searches run on worker threads. The result pairs the count and its source
 * with camera, date, a JPEG preview and a note chosen by the outcome.
 */
#include "data/shutter_count_reader.h"

#include "data/exif_format.h"
#include "data/platform_raw_decode.h"
#include "platform/bytes/format_sniff.h"
#include "platform/async/worker_pool.h"
#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"

#include <QFileInfo>

#include <algorithm>

namespace quilra {

namespace {

// How many leading bytes _looksLikeOlympusMaker searches for maker text.
constexpr qsizetype makerWindow = 1024;

const QString foundNote = QStringLiteral(
    "Verify-only — not written onto exports. Counts come from the file’s MakerNote/EXIF and can vary by brand.");
// The 24 MB in this text matches maxScanBytes: 25,165,824 = 24 × 1024 × 1024 bytes.
const QString truncatedNote = QStringLiteral(
    "File is very large; only the first 24 MB were scanned. Try a camera JPEG for a more reliable read.");

std::optional<QString> printable(const ExifTagMap& tags, const char* key)
{
    return tags.printable(QString::fromLatin1(key));
}

// Any exception from the parser becomes an empty map, so the later searches see no tags and
// readBytes keeps its promise not to fail on malformed data.
ExifTagMap parseTags(const QByteArray& bytes)
{
    try {
        return ExifParser::parse(bytes);
    } catch (...) {
        return {};
    }
}

// A result holding only path, name and note, with no count, camera or preview.
ShutterCountResult bare(std::optional<QString> path, QString fileName, QString note)
{
    ShutterCountResult r;
    r.path = std::move(path);
    r.fileName = std::move(fileName);
    r.note = std::move(note);
    return r;
}

} // namespace

QCoro::Task<ShutterCountResult> ShutterCountReader::readPath(QString path) const
{
    // The name is taken before the file check so that even the not-found result names the file.
    const QString name = QFileInfo(path).fileName();
    // A folder, a FIFO or a device is no photo file: the same answer as a missing path.
    if (!isRegularFile(path))
        co_return bare(path, name, QStringLiteral("File not found."));
    struct Read {
        QByteArray bytes;
        bool truncated = false;
    };
    // When the size cannot be learned, length is 0 and truncated stays false. Example: a 30 MB
    // file yields 25,165,824 bytes and truncated true.
    auto read = runOnWorker([path] {
        const std::int64_t length = regularFileSize(path).value_or(0);
        Read r;
        r.bytes = readFilePrefix(path, maxScanBytes);
        r.truncated = length > r.bytes.size();
        return r;
    });
    const Read r = co_await std::move(read);
    auto search = readBytes(r.bytes, name, path, r.truncated);
    co_return co_await std::move(search);
}

QCoro::Task<ShutterCountResult> ShutterCountReader::readBytes(QByteArray bytes, QString name,
                                                              std::optional<QString> path, bool truncated) const
{
    if (bytes.isEmpty())
        co_return bare(path, name, QStringLiteral("File was empty."));

    ExifData exif;
    // A failing EXIF read leaves empty data; camera and date then fall back to the parsed tags or
    // stay empty.
    try {
        auto exifRead = _exifReader.read(bytes);
        exif = co_await std::move(exifRead);
    } catch (...) {
        exif = ExifData{};
    }
    auto parse = runOnWorker([bytes] { return parseTags(bytes); });
    const ExifTagMap tags = co_await std::move(parse);

    // Each later search runs only while the earlier ones found nothing, so a named tag always
    // beats the Olympus walk, the host and the scan.
    Found found = _countFromTags(tags);
    if (!found) {
        auto walk = runOnWorker([bytes, tags, camera = exif.camera] {
            return _countFromOlympusStructured(bytes, tags, camera);
        });
        found = co_await std::move(walk);
    }
    // The host step needs a real path; buffers known only by their bytes skip it.
    if (!found && path && !path->isEmpty()) {
        auto host = _countFromPlatformTags(*path);
        found = co_await std::move(host);
    }
    if (!found) {
        auto scan = runOnWorker([bytes, tags, camera = exif.camera] {
            return _countFromOlympusBlindScan(bytes, tags, camera);
        });
        found = co_await std::move(scan);
    }

    ShutterCountResult result;
    result.path = path;
    result.fileName = name;
    result.previewBytes = _previewBytes(bytes);
    // The EXIF reader's camera is preferred; otherwise it is built from the Make and Model tags.
    result.camera = exif.camera ? exif.camera : _cameraFromTags(tags);
    result.dateTime = exif.dateTime;
    // A found count outranks the truncation note, and truncation outranks the brand-specific
    // not-found note, whose brand comes from the EXIF camera or else the raw Make tag.
    if (found) {
        result.count = found->first;
        result.source = found->second;
        result.note = foundNote;
    } else if (truncated) {
        result.note = truncatedNote;
    } else {
        result.note = _notFoundNote(exif.camera ? exif.camera : printable(tags, "Image Make"));
    }
    co_return result;
}

ShutterCountReader::Found ShutterCountReader::_countFromTags(const ExifTagMap& tags)
{
    // Tried in this order, and the first accepted value wins, so TotalShutterReleases is preferred
    // over any ImageNumber key.
    static const char* const keys[] = {
        "MakerNote TotalShutterReleases", "MakerNote ShutterCount", "MakerNote ImageCount", "MakerNote ImageNumber",
        "Image ImageNumber",              "EXIF ImageNumber",       "MakerNote TotalNumberofPCSavedImage",
    };
    for (const char* key : keys) {
        const auto v = _asInt(printable(tags, key));
        if (v && isAcceptedCount(*v))
            return std::make_pair(*v, QString::fromLatin1(key));
    }
    // Fallback over every tag by substring. Example: a key "MakerNote Foo ShutterCount" qualifies,
    // while an imagenumber key qualifies only if it also contains makernote.
    for (const ExifTag& tag : tags) {
        const QString lower = tag.key.toLower();
        const bool qualifies = lower.contains(QLatin1String("shuttercount")) || lower.contains(QLatin1String("totalshutter"))
                               || lower.contains(QLatin1String("imagecount"))
                               || (lower.contains(QLatin1String("imagenumber")) && lower.contains(QLatin1String("makernote")));
        if (!qualifies)
            continue;
        const auto v = _asInt(tag.printable);
        // A value outside 1 … 4,999,999 is skipped and the search goes on to the next tag.
        if (v && isAcceptedCount(*v))
            return std::make_pair(*v, tag.key);
    }
    return std::nullopt;
}

ShutterCountReader::Found ShutterCountReader::_countFromOlympusStructured(QByteArrayView bytes, const ExifTagMap& tags,
                                                                          const std::optional<QString>& camera)
{
    if (!_isOlympusFamily(tags, camera, bytes))
        return std::nullopt;
    // First the TIFF data inside a JPEG's EXIF segment, then the whole buffer read as TIFF. Here
    // only v > 0 is required, not isAcceptedCount.
    if (const auto payload = _jpegExifTiffPayload(bytes)) {
        if (const auto v = _walkTiffForTag(*payload); v && *v > 0)
            return std::make_pair(*v, QStringLiteral("Olympus TotalShutterReleases (0x0938, EXIF)"));
    }
    if (const auto v = _walkTiffForTag(bytes); v && *v > 0)
        return std::make_pair(*v, QStringLiteral("Olympus TotalShutterReleases (0x0938, TIFF)"));
    return std::nullopt;
}

QCoro::Task<ShutterCountReader::Found> ShutterCountReader::_countFromPlatformTags(QString path)
{
    auto ask = PlatformRawDecode::readExifTags(path);
    const QMap<QString, QString> map = co_await std::move(ask);
    // No host tags means no count from this step.
    if (map.isEmpty())
        co_return std::nullopt;
    // The same named keys as _countFromTags plus bare names; the source is the matched key
    // prefixed with "ImageIO ".
    static const char* const keys[] = {
        "MakerNote TotalShutterReleases", "MakerNote ShutterCount", "MakerNote ImageCount", "MakerNote ImageNumber",
        "TotalShutterReleases",           "ShutterCount",           "ImageCount",
    };
    for (const char* key : keys) {
        const QString k = QString::fromLatin1(key);
        if (!map.contains(k))
            continue;
        const auto v = _asInt(map.value(k));
        if (v && isAcceptedCount(*v))
            co_return std::make_pair(*v, QStringLiteral("ImageIO ") + k);
    }
    // Unlike the tag fallback, this one has no imagenumber case.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString lower = it.key().toLower();
        if (!lower.contains(QLatin1String("shuttercount")) && !lower.contains(QLatin1String("totalshutter"))
            && !lower.contains(QLatin1String("imagecount")))
            continue;
        const auto v = _asInt(it.value());
        if (v && isAcceptedCount(*v))
            co_return std::make_pair(*v, QStringLiteral("ImageIO ") + it.key());
    }
    co_return std::nullopt;
}

ShutterCountReader::Found ShutterCountReader::_countFromOlympusBlindScan(QByteArrayView bytes, const ExifTagMap& tags,
                                                                         const std::optional<QString>& camera)
{
    if (!_isOlympusFamily(tags, camera, bytes))
        return std::nullopt;
    // The limit also holds for buffers given to readBytes directly, which may be longer than
    // readPath would read.
    const QByteArrayView limited = bytes.first(std::min<qsizetype>(bytes.size(), maxScanBytes));
    if (const auto v = _blindScanTag(limited); v && *v > 0)
        return std::make_pair(*v, QStringLiteral("Olympus TotalShutterReleases (0x0938, scan)"));
    return std::nullopt;
}

bool ShutterCountReader::_isOlympusFamily(const ExifTagMap& tags, const std::optional<QString>& camera,
                                          QByteArrayView bytes)
{
    // The Make tag is checked first, then the camera text, then the raw leading bytes.
    const QString make = printable(tags, "Image Make").value_or(QString()).toLower();
    if (make.contains(QLatin1String("olympus")) || make.contains(QLatin1String("om digital"))
        || make.contains(QLatin1String("om system")))
        return true;
    const QString cam = camera.value_or(QString()).toLower();
    // "om " with its trailing space matches a separate "OM" word, and "om-" matches model names
    // written with a hyphen.
    if (cam.contains(QLatin1String("olympus")) || cam.contains(QLatin1String("om-")) || cam.contains(QLatin1String("om ")))
        return true;
    return _looksLikeOlympusMaker(bytes);
}

bool ShutterCountReader::_looksLikeOlympusMaker(QByteArrayView bytes)
{
    QByteArray text;
    // Only printable ASCII is kept, so maker text broken up by control bytes still joins. The byte
    // checks below are case-sensitive.
    for (const char c : bytes.first(std::min(bytes.size(), makerWindow))) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u <= 126)
            text.append(c);
    }
    return text.contains("OLYMP") || text.contains("OM SYSTEM") || text.contains("OM Digital");
}

std::optional<std::int64_t> ShutterCountReader::_asInt(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The first run of digits is taken, and anything before it (a minus sign included) is skipped.
    // Examples: "  12345 shots" → 12345, "1,234" → 1, "-5" → 5, "abc" → none.
    const QString t = text->trimmed();
    qsizetype begin = 0;
    while (begin < t.size() && !(t[begin] >= QLatin1Char('0') && t[begin] <= QLatin1Char('9')))
        ++begin;
    qsizetype end = begin;
    while (end < t.size() && t[end] >= QLatin1Char('0') && t[end] <= QLatin1Char('9'))
        ++end;
    if (begin == end)
        return std::nullopt;
    bool ok = false;
    // A digit run too long for a 64-bit value fails the conversion and gives none.
    const qlonglong v = t.mid(begin, end - begin).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<QByteArray> ShutterCountReader::_previewBytes(const QByteArray& bytes)
{
    // Only a JPEG buffer serves as the preview; other formats get none.
    if (sniff::isJpeg(bytes))
        return bytes;
    return std::nullopt;
}

std::optional<QString> ShutterCountReader::_cameraFromTags(const ExifTagMap& tags)
{
    return ExifFormat::camera(printable(tags, "Image Make"), printable(tags, "Image Model"));
}

QString ShutterCountReader::_notFoundNote(const std::optional<QString>& camera)
{
    // Brands are matched case-insensitively in this order, so a text naming several gets the first
    // match; the generic note shows the trimmed text, or "this camera" when it is empty.
    const QString trimmed = camera.value_or(QString()).trimmed();
    const QString t = trimmed.toLower();
    const auto has = [&](const char* s) { return t.contains(QLatin1String(s)); };
    if (has("om-") || has("om digital") || has("olympus") || has("om system"))
        return QStringLiteral("No actuation count in this file. Olympus / OM System (including OM-3) generally do not "
                              "write shutter count into JPEG/RAW MakerNotes — it lives in the camera’s service menu, "
                              "not EXIF. Quilra cannot invent a count that is not in the file.");
    if (has("canon"))
        return QStringLiteral("No actuation count in this file. Most Canon bodies do not embed shutter count in EXIF; "
                              "Canon ImageNumber is a file sequence, not body actuations.");
    if (has("sony"))
        return QStringLiteral("No actuation count decoded from this file. Many Sony bodies store ShutterCount in "
                              "proprietary MakerNote blocks that need a Sony-specific parser (not all models / exports "
                              "include it).");
    if (has("nikon"))
        return QStringLiteral("No actuation count found. Nikon normally stores ShutterCount (MakerNote 0x00A7) in "
                              "original NEF/JPEG — try an unedited file straight from the camera.");
    if (has("fujifilm") || has("fuji"))
        return QStringLiteral("No actuation count found. Many Fujifilm bodies embed ImageCount / related MakerNote "
                              "fields in original RAF/JPEG — try an unedited camera file.");
    return QStringLiteral("No shutter-count tag found for ") + (trimmed.isEmpty() ? QStringLiteral("this camera") : trimmed)
           + QStringLiteral(". Best results: original JPEG/RAW from the camera (not a phone re-save or social export). "
                            "Nikon (and many Sony/Fuji/Pentax) embed counts in MakerNotes; Olympus/OM System and most "
                            "Canon bodies usually do not.");
}

} // namespace quilra
