#include "data/shutter_count_reader.h"

#include "data/exif_format.h"
#include "data/platform_raw_decode.h"
#include "platform/async/worker_pool.h"
#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace quilra {

namespace {

constexpr std::int64_t countTag = 0x0938;
constexpr std::int64_t exifIfdTag = 34665;
constexpr std::int64_t makerNoteTag = 37500;
constexpr std::int64_t makerSubIfdTag = 0x2020;
constexpr int maxDepth = 7;
constexpr std::int64_t maxEntries = 512;
constexpr std::array<std::int64_t, 6> makerProbes{0, 8, 10, 12, 14, 16};
constexpr qsizetype makerWindow = 1024;

bool isAcceptedCount(std::int64_t v)
{
    return v > 0 && v < 5'000'000;
}

const QString foundNote = QStringLiteral(
    "Verify-only — not written onto exports. Counts come from the file’s MakerNote/EXIF and can vary by brand.");
const QString truncatedNote = QStringLiteral(
    "File is very large; only the first 24 MB were scanned. Try a camera JPEG for a more reliable read.");

std::optional<QString> printable(const ExifTagMap& tags, const char* key)
{
    return tags.printable(QString::fromLatin1(key));
}

std::int64_t elementSize(std::int64_t type)
{
    switch (type) {
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 1;
    }
}

ExifTagMap parseTags(const QByteArray& bytes)
{
    try {
        return ExifParser::parse(bytes);
    } catch (...) {
        return {};
    }
}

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
    const QString name = QFileInfo(path).fileName();
    // A folder, a FIFO or a device is no photo file: the same answer as a missing path.
    if (!isRegularFile(path))
        co_return bare(path, name, QStringLiteral("File not found."));
    struct Read {
        QByteArray bytes;
        bool truncated = false;
    };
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
    try {
        auto exifRead = _exifReader.read(bytes);
        exif = co_await std::move(exifRead);
    } catch (...) {
        exif = ExifData{};
    }
    auto parse = runOnWorker([bytes] { return parseTags(bytes); });
    const ExifTagMap tags = co_await std::move(parse);

    Found found = _countFromTags(tags);
    if (!found) {
        auto walk = runOnWorker([bytes, tags, camera = exif.camera] {
            return _countFromOlympusStructured(bytes, tags, camera);
        });
        found = co_await std::move(walk);
    }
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
    result.camera = exif.camera ? exif.camera : _cameraFromTags(tags);
    result.dateTime = exif.dateTime;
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
    static const char* const keys[] = {
        "MakerNote TotalShutterReleases", "MakerNote ShutterCount", "MakerNote ImageCount", "MakerNote ImageNumber",
        "Image ImageNumber",              "EXIF ImageNumber",       "MakerNote TotalNumberofPCSavedImage",
    };
    for (const char* key : keys) {
        const auto v = _asInt(printable(tags, key));
        if (v && isAcceptedCount(*v))
            return std::make_pair(*v, QString::fromLatin1(key));
    }
    for (const ExifTag& tag : tags) {
        const QString lower = tag.key.toLower();
        const bool qualifies = lower.contains(QLatin1String("shuttercount")) || lower.contains(QLatin1String("totalshutter"))
                               || lower.contains(QLatin1String("imagecount"))
                               || (lower.contains(QLatin1String("imagenumber")) && lower.contains(QLatin1String("makernote")));
        if (!qualifies)
            continue;
        const auto v = _asInt(tag.printable);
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
    if (map.isEmpty())
        co_return std::nullopt;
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
    const QByteArrayView limited = bytes.first(std::min<qsizetype>(bytes.size(), maxScanBytes));
    if (const auto v = _blindScanTag(limited); v && *v > 0)
        return std::make_pair(*v, QStringLiteral("Olympus TotalShutterReleases (0x0938, scan)"));
    return std::nullopt;
}

std::optional<std::int64_t> ShutterCountReader::_walkTiffForTag(QByteArrayView buffer)
{
    if (buffer.size() < 8)
        return std::nullopt;
    bool little;
    if (buffer[0] == 'I' && buffer[1] == 'I')
        little = true;
    else if (buffer[0] == 'M' && buffer[1] == 'M')
        little = false;
    else
        return std::nullopt;
    if (_u16(buffer, 2, little) != 42)
        return std::nullopt;
    Visited visited;
    WalkBudget budget{walkVisitBudget, walkScanBudgetFactor * buffer.size()};
    const auto found = _searchIfd(buffer, _u32(buffer, 4, little), little, visited, 0, budget);
    if (budget.exhausted)
        return std::nullopt;
    return found;
}

std::optional<std::int64_t> ShutterCountReader::_searchIfd(QByteArrayView buffer, std::int64_t offset, bool little,
                                                           Visited& visited, int depth, WalkBudget& budget)
{
    const std::int64_t length = buffer.size();
    if (budget.exhausted || depth >= maxDepth || offset <= 0 || offset + 2 > length)
        return std::nullopt;
    if (!visited.insert(offset * 2 + (little ? 1 : 0)).second)
        return std::nullopt;
    if (--budget.visitsLeft < 0) {
        budget.exhausted = true;
        return std::nullopt;
    }
    const std::int64_t n = _u16(buffer, offset, little);
    if (n < 1 || n > maxEntries || offset + 2 + 12 * n > length)
        return std::nullopt;

    std::optional<std::int64_t> exifOffset;
    std::optional<std::pair<std::int64_t, std::int64_t>> makerNote; // count, data offset
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t q = offset + 2 + 12 * i;
        const std::int64_t tag = _u16(buffer, q, little);
        const std::int64_t type = _u16(buffer, q + 2, little);
        const std::int64_t count = _u32(buffer, q + 4, little);
        const std::int64_t value = _u32(buffer, q + 8, little);
        if (tag == countTag && count == 1) {
            const std::int64_t v = type == 3 ? _u16(buffer, q + 8, little) : type == 4 ? value : -1;
            if (isAcceptedCount(v))
                return v;
        } else if (tag == exifIfdTag && count == 1) {
            exifOffset = value;
        } else if (tag == makerNoteTag) {
            makerNote = {count, count * elementSize(type) > 4 ? value : q + 8};
        }
    }

    const int below = depth + 1;
    auto search = [&](std::int64_t at, bool order) -> std::optional<std::int64_t> {
        return _searchIfd(buffer, at, order, visited, below, budget);
    };
    if (exifOffset) {
        if (const auto v = search(*exifOffset, little))
            return v;
    }
    if (makerNote && makerNote->first > 8) {
        const auto [count, data] = *makerNote;
        for (const std::int64_t k : makerProbes) {
            const std::int64_t p = data + k;
            if (p + 2 >= length)
                break;
            if (const auto v = search(p, little))
                return v;
            if (const auto v = search(p, !little))
                return v;
        }
        if (const auto at = _findTagOffsetInRegion(buffer, data, std::min(length, data + count), little, budget)) {
            if (const auto v = search(*at, little))
                return v;
        }
    }
    if (budget.exhausted)
        return std::nullopt;
    const std::int64_t nextAt = offset + 2 + 12 * n;
    if (nextAt + 4 <= length) {
        const std::int64_t next = _u32(buffer, nextAt, little);
        if (next > 0)
            return search(next, little);
    }
    return std::nullopt;
}

std::optional<QByteArrayView> ShutterCountReader::_jpegExifTiffPayload(QByteArrayView buffer)
{
    const std::int64_t length = buffer.size();
    const auto byte = [&](std::int64_t i) { return static_cast<unsigned char>(buffer[i]); };
    if (length < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    std::int64_t p = 2;
    while (p + 4 <= length) {
        if (byte(p) != 0xFF)
            return std::nullopt;
        const unsigned char marker = byte(p + 1);
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        const std::int64_t s = _u16(buffer, p + 2, false);
        if (s < 2)
            return std::nullopt;
        const std::int64_t e = p + 2 + s;
        if (e > length)
            return std::nullopt;
        if (marker == 0xE1 && s >= 8 && std::memcmp(buffer.data() + p + 4, "Exif\0\0", 6) == 0)
            return buffer.sliced(p + 10, e - (p + 10));
        p = e;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ShutterCountReader::_findTagOffsetInRegion(QByteArrayView buffer, std::int64_t start,
                                                                       std::int64_t end, bool little,
                                                                       WalkBudget& budget)
{
    if (budget.exhausted)
        return std::nullopt;
    for (std::int64_t p = std::max<std::int64_t>(start, 0); p + 12 <= end; ++p) {
        if (--budget.scanBytesLeft < 0) {
            budget.exhausted = true;
            return std::nullopt;
        }
        if (_u16(buffer, p, little) == makerSubIfdTag && _u32(buffer, p + 4, little) == 1) {
            const std::int64_t type = _u16(buffer, p + 2, little);
            if (type == 4 || type == 13)
                return _u32(buffer, p + 8, little);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ShutterCountReader::_blindScanTag(QByteArrayView buffer)
{
    const std::int64_t length = buffer.size();
    const auto* data = reinterpret_cast<const unsigned char*>(buffer.data());
    for (const bool little : {true, false}) {
        // The tag's two bytes as they stand in this byte order.
        const unsigned char first = little ? 0x38 : 0x09;
        const unsigned char second = little ? 0x09 : 0x38;
        for (std::int64_t p = 0; p + 12 <= length; ++p) {
            if (data[p] != first || data[p + 1] != second || _u32(buffer, p + 4, little) != 1)
                continue;
            const std::int64_t type = _u16(buffer, p + 2, little);
            const std::int64_t v = type == 3 ? _u16(buffer, p + 8, little) : type == 4 ? _u32(buffer, p + 8, little) : 0;
            if (isAcceptedCount(v))
                return v;
        }
    }
    return std::nullopt;
}

bool ShutterCountReader::_isOlympusFamily(const ExifTagMap& tags, const std::optional<QString>& camera,
                                          QByteArrayView bytes)
{
    const QString make = printable(tags, "Image Make").value_or(QString()).toLower();
    if (make.contains(QLatin1String("olympus")) || make.contains(QLatin1String("om digital"))
        || make.contains(QLatin1String("om system")))
        return true;
    const QString cam = camera.value_or(QString()).toLower();
    if (cam.contains(QLatin1String("olympus")) || cam.contains(QLatin1String("om-")) || cam.contains(QLatin1String("om ")))
        return true;
    return _looksLikeOlympusMaker(bytes);
}

bool ShutterCountReader::_looksLikeOlympusMaker(QByteArrayView bytes)
{
    QByteArray text;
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
    const qlonglong v = t.mid(begin, end - begin).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::int64_t ShutterCountReader::_u16(QByteArrayView buffer, std::int64_t position, bool little)
{
    if (position < 0 || position + 2 > buffer.size())
        return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.data()) + position;
    return little ? (b[0] | (b[1] << 8)) : ((b[0] << 8) | b[1]);
}

std::int64_t ShutterCountReader::_u32(QByteArrayView buffer, std::int64_t position, bool little)
{
    if (position < 0 || position + 4 > buffer.size())
        return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.data()) + position;
    const std::uint32_t v = little ? (std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16)
                                      | (std::uint32_t(b[3]) << 24))
                                   : ((std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16)
                                      | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]));
    return v;
}

std::optional<QByteArray> ShutterCountReader::_previewBytes(const QByteArray& bytes)
{
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8
        && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return bytes;
    return std::nullopt;
}

std::optional<QString> ShutterCountReader::_cameraFromTags(const ExifTagMap& tags)
{
    return ExifFormat::camera(printable(tags, "Image Make"), printable(tags, "Image Model"));
}

QString ShutterCountReader::_notFoundNote(const std::optional<QString>& camera)
{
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
