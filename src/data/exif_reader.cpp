/*
 * Turns a photo's EXIF tags into an ExifData record. A file is parsed on a worker thread in up to
 * two passes with growing byte bounds. When that yields an empty record, the host platform is
 * asked for its own tag strings over the messaging channel. Both tag sources, the parser's tag map
 * and the host's string map, are adapted into one key-list lookup. This leaves _fromLookup holding
 * the single mapping from EXIF keys to caption fields, with its fallback order.
 */
#include "data/exif_reader.h"

#include "data/exif_format.h"
#include "data/platform_raw_decode.h"
#include "data/raw_preview.h"
#include "platform/async/worker_pool.h"
#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"

#include <algorithm>

namespace quilra {

namespace {

// The first listed value that is present and not blank, trimmed.
template<typename Get>
std::optional<QString> firstOf(const QStringList& keys, Get get)
{
    // Keys are tried in order, and a value that is blank after trimming is skipped. With LensModel
    // "  " and LensMake "X", the result is "X".
    for (const QString& key : keys) {
        const std::optional<QString> value = get(key);
        if (value) {
            const QString trimmed = value->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<ExifData> ExifReader::readFile(QString path) const
{
    // A missing path gives no size, and a zero-byte file has nothing to parse. Both return before
    // any worker or host call.
    const std::optional<std::int64_t> length = regularFileSize(path);
    if (!length || *length == 0)
        co_return ExifData{};
    // Files that need host decoding get the larger bounds in _tagsFromFile.
    const bool large = HostDecodableImage::needsHostDecode(path);
    // The job and its task are named: temporaries inside a co_await expression are not
    // safe with this compiler.
    auto job = [path, length = *length, large] { return _tagsFromFile(path, length, large); };
    // Parsing runs off the calling thread, and the job owns copies of its inputs, since it runs
    // after this frame suspends.
    QCoro::Task<ExifTagMap> parsing = runOnWorker(std::move(job));
    ExifTagMap tags = co_await std::move(parsing);
    ExifData data = _fromTagMap(tags);
    // The host is asked only when the parser's tags filled no field at all. If the host map is
    // empty too, the empty record stays.
    if (data.isEmpty()) {
        QCoro::Task<QMap<QString, QString>> asking = PlatformRawDecode::readExifTags(path);
        QMap<QString, QString> host = co_await std::move(asking);
        if (!host.isEmpty())
            data = _fromStringMap(host);
    }
    co_return data;
}

QCoro::Task<ExifData> ExifReader::read(QByteArray bytes) const
{
    // The bytes are captured by value, so the worker still holds them after the caller lets go.
    auto job = [bytes] { return _tagsFromBytes(bytes); };
    QCoro::Task<ExifTagMap> parsing = runOnWorker(std::move(job));
    ExifTagMap tags = co_await std::move(parsing);
    co_return _fromTagMap(tags);
}

ExifTagMap ExifReader::_tagsFromBytes(const QByteArray& bytes)
{
    // Any exception from the parser becomes an empty map, which _fromTagMap turns into an empty
    // record; that is why read never fails.
    try {
        return ExifParser::parse(bytes);
    } catch (...) {
        return {};
    }
}

ExifTagMap ExifReader::_tagsFromFile(const QString& path, std::int64_t length, bool large)
{
    // The parser fetches only the pages it touches, never past the current bound; a later,
    // larger bound reuses what was already read.
    const std::int64_t first = large ? firstBoundLarge : firstBound;
    // Trace for a 20 MiB RAW: first is 8 MiB, retryLarge holds and most is 24 MiB, so the passes
    // read up to 8 MiB, then 20 MiB. A 2 MiB JPEG reads 512 KiB, then the whole 2 MiB. A 40 MiB
    // JPEG exceeds wholeFileBound and gets a single 512 KiB pass.
    const bool retryLarge = large && length > firstBoundLarge;
    const bool retryWhole = !large && length > firstBound && length <= wholeFileBound;
    const std::int64_t most = retryLarge ? retryBoundLarge : retryWhole ? length : first;

    // The file is opened with the largest bound either pass may need, so a retry only raises the
    // source's limit.
    RandomAccessFile file(path, most);
    // min keeps the first limit inside a file shorter than the bound; a 5 MiB RAW is read up to 5
    // MiB.
    FileExifSource source(file, std::min(length, first));
    ExifTagMap tags = ExifParser::parse(source);
    // A retry happens only when the first pass found no tags at all, not when it found a few.
    if (tags.isEmpty() && (retryLarge || retryWhole)) {
        source.setLimit(std::min(length, most));
        tags = ExifParser::parse(source);
    }
    return tags;
}

ExifData ExifReader::_fromTagMap(const ExifTagMap& tags)
{
    // An empty map yields the empty record without running the field mapping.
    if (tags.isEmpty())
        return {};
    // Tag values come as the parser's printable text and then pass through firstOf's trimming and
    // blank test.
    return _fromLookup([&tags](const QStringList& keys) { return firstOf(keys, [&tags](const QString& k) { return tags.printable(k); }); });
}

ExifData ExifReader::_fromStringMap(const QMap<QString, QString>& map)
{
    if (map.isEmpty())
        return {};
    return _fromLookup([&map](const QStringList& keys) {
        return firstOf(keys, [&map](const QString& k) -> std::optional<QString> {
            // A missing key gives no value. A key mapped to blank text also ends as none, after
            // firstOf trims it.
            const auto it = map.constFind(k);
            if (it == map.constEnd())
                return std::nullopt;
            return *it;
        });
    });
}

ExifData ExifReader::_fromLookup(const Lookup& lookup)
{
    // Converts the literal keys to QStrings and asks the lookup for the first usable one.
    auto first = [&lookup](std::initializer_list<const char*> keys) {
        QStringList names;
        for (const char* key : keys)
            names.append(QString::fromLatin1(key));
        return lookup(names);
    };
    auto one = [&first](const char* key) { return first({key}); };
    ExifData d;
    d.camera = ExifFormat::camera(one("Image Make"), one("Image Model"));
    // Each multi-key field takes the first nonblank key in list order. For example, the lens falls
    // back from the EXIF lens model to the lens make, then the IFD0 model, then the specification.
    d.lens = first({"EXIF LensModel", "EXIF LensMake", "Image LensModel", "EXIF LensSpecification"});

    // The fallbacks are APEX values: Tv gives 2^-Tv seconds, Av the f-number 2^(Av/2).
    if (const auto exposure = one("EXIF ExposureTime"))
        d.shutter = ExifFormat::shutter(exposure);
    else
        d.shutter = ExifFormat::shutterFromApex(one("EXIF ShutterSpeedValue"));
    // ApertureValue is an APEX aperture like MaxApertureValue, hence the same formatter as the one
    // below.
    if (const auto fNumber = one("EXIF FNumber"))
        d.aperture = ExifFormat::aperture(fNumber);
    else
        d.aperture = ExifFormat::maxAperture(one("EXIF ApertureValue"));

    d.iso = ExifFormat::iso(first({"EXIF ISOSpeedRatings", "EXIF PhotographicSensitivity", "EXIF ISOSpeed"}));
    d.whiteBalance = ExifFormat::whiteBalance(one("EXIF WhiteBalance"));
    d.focalLength = ExifFormat::focalLength(one("EXIF FocalLength"));
    d.focalLength35mm = ExifFormat::focalLength(one("EXIF FocalLengthIn35mmFilm"));
    d.maxAperture = ExifFormat::maxAperture(one("EXIF MaxApertureValue"));
    // SubjectDistanceRange is a range code, not a distance: it never stands in for one.
    d.subjectDistance = ExifFormat::subjectDistance(one("EXIF SubjectDistance"));
    d.flash = ExifFormat::flash(one("EXIF Flash"));
    d.exposureCompensation = ExifFormat::exposureComp(one("EXIF ExposureBiasValue"));
    d.metering = ExifFormat::metering(one("EXIF MeteringMode"));
    d.exposureProgram = ExifFormat::exposureProgram(one("EXIF ExposureProgram"));
    d.exposureMode = ExifFormat::exposureMode(one("EXIF ExposureMode"));

    // The offset is read once and serves both the date, which carries it, and the time-zone field.
    const auto offset = first({"EXIF OffsetTimeOriginal", "EXIF OffsetTime", "EXIF OffsetTimeDigitized"});
    d.dateTime = ExifFormat::dateTime(first({"EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "Image DateTime"}), offset);
    d.timeZone = ExifFormat::_clean(offset);
    d.artist = ExifFormat::_clean(first({"Image Artist", "EXIF CameraOwnerName"}));
    d.copyright = ExifFormat::_clean(first({"Image Copyright", "EXIF Copyright"}));
    d.colorSpace = ExifFormat::colorSpace(one("EXIF ColorSpace"));
    d.software = ExifFormat::_clean(one("Image Software"));
    // Each coordinate goes in with its reference, since the N/S or E/W reference sets the
    // hemisphere.
    d.gps = ExifFormat::gps(one("GPS GPSLatitude"), one("GPS GPSLongitude"), one("GPS GPSLatitudeRef"), one("GPS GPSLongitudeRef"));
    return d;
}

} // namespace quilra
