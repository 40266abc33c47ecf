/*
 * Reads a fixed list of TIFF, EXIF and GPS properties of one file into a map from display key to
 * text, as the worker's EXIF requests need. Exiv2 is tried first; unless the file's signature
 * marks it a plain image, LibRaw then fills only the keys Exiv2 left out. Both readers hand each
 * value to one `put` callback, which trims it, drops missing or blank values, and during the
 * LibRaw pass keeps any earlier value. Each value is turned into text by type: strings, rationals,
 * integers or GPS degrees.
 */
#include "raw_image_decoder.h"

#include "file_kind.h"
#include "libraw_source.h"

#include <QFile>

#include <array>
#include <charconv>
#include <ctime>
#include <functional>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // Exiv2 0.27 hands out std::auto_ptr
#include <exiv2/exiv2.hpp>

namespace quilra {

namespace {

// Maps an Exiv2 key to the key the map is filled under; LibRaw's values are put under the same
// keys, so the two readers merge.
struct Property {
    const char* exiv2Key;
    const char* key;
};

// The properties read, in order: TIFF, then EXIF, then GPS.
constexpr std::array<Property, 30> properties{{
    {"Exif.Image.Make", "Image Make"},
    {"Exif.Image.Model", "Image Model"},
    {"Exif.Image.Software", "Image Software"},
    {"Exif.Image.Artist", "Image Artist"},
    {"Exif.Image.Copyright", "Image Copyright"},
    {"Exif.Image.DateTime", "Image DateTime"},
    {"Exif.Photo.ExposureTime", "EXIF ExposureTime"},
    {"Exif.Photo.FNumber", "EXIF FNumber"},
    {"Exif.Photo.ISOSpeedRatings", "EXIF ISOSpeedRatings"},
    {"Exif.Photo.FocalLength", "EXIF FocalLength"},
    {"Exif.Photo.FocalLengthIn35mmFilm", "EXIF FocalLengthIn35mmFilm"},
    {"Exif.Photo.LensModel", "EXIF LensModel"},
    {"Exif.Photo.LensMake", "EXIF LensMake"},
    {"Exif.Photo.DateTimeOriginal", "EXIF DateTimeOriginal"},
    {"Exif.Photo.DateTimeDigitized", "EXIF DateTimeDigitized"},
    {"Exif.Photo.WhiteBalance", "EXIF WhiteBalance"},
    {"Exif.Photo.Flash", "EXIF Flash"},
    {"Exif.Photo.ExposureBiasValue", "EXIF ExposureBiasValue"},
    {"Exif.Photo.MeteringMode", "EXIF MeteringMode"},
    {"Exif.Photo.ExposureProgram", "EXIF ExposureProgram"},
    {"Exif.Photo.ExposureMode", "EXIF ExposureMode"},
    {"Exif.Photo.MaxApertureValue", "EXIF MaxApertureValue"},
    {"Exif.Photo.SubjectDistance", "EXIF SubjectDistance"},
    {"Exif.Photo.ColorSpace", "EXIF ColorSpace"},
    {"Exif.Photo.OffsetTimeOriginal", "EXIF OffsetTimeOriginal"},
    {"Exif.Photo.OffsetTime", "EXIF OffsetTime"},
    {"Exif.GPSInfo.GPSLatitude", "GPS GPSLatitude"},
    {"Exif.GPSInfo.GPSLongitude", "GPS GPSLongitude"},
    {"Exif.GPSInfo.GPSLatitudeRef", "GPS GPSLatitudeRef"},
    {"Exif.GPSInfo.GPSLongitudeRef", "GPS GPSLongitudeRef"},
}};

// Exiv2's logging, BMFF support and XMP parser are set up once per process, whichever thread reads
// first.
void initExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize();
    });
}

// The shortest text that reads back as the same number: "0.004", "50", "-0.3333333333333333".
template<typename T>
QString decimalText(T v)
{
    char buf[64];
    // With no precision given, general format gives the shortest round-trip text, and 64 bytes
    // hold any double that way.
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general).ptr;
    return QString::fromLatin1(buf, end - buf);
}

std::optional<double> rationalAt(const Exiv2::Value& v, long i)
{
    const Exiv2::Rational r = v.toRational(i);
    // A zero denominator yields no number, so that component is left out of the joined text.
    if (r.second == 0)
        return std::nullopt;
    return double(r.first) / double(r.second);
}

std::optional<QString> componentText(const Exiv2::Value& v, long i)
{
    // Only rationals, integers and floats give text; any other type gives none, and valueText
    // skips it.
    switch (v.typeId()) {
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        if (auto d = rationalAt(v, i))
            return decimalText(*d);
        return std::nullopt;
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return QString::number(v.toLong(i));
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        // Widened to double before formatting, since decimalText is called here only with a
        // double.
        return decimalText(double(v.toFloat(i)));
    default:
        return std::nullopt;
    }
}

// Degrees, minutes and seconds as one unsigned decimal number of degrees.
std::optional<QString> degreesText(const Exiv2::Value& v)
{
    // Only one to three unsigned rationals are accepted. Any other shape gives no value, so the
    // key stays absent.
    if (v.typeId() != Exiv2::unsignedRational || v.count() < 1 || v.count() > 3)
        return std::nullopt;
    double degrees = 0;
    double unit = 1;
    // Each part counts 1/60 of the one before. For example 50/1, 30/1, 36/1 give 50 + 30/60 +
    // 36/3600 = 50.51.
    for (long i = 0; i < v.count(); ++i, unit *= 60) {
        const auto part = rationalAt(v, i);
        if (!part)
            return std::nullopt;
        degrees += *part / unit;
    }
    return decimalText(degrees);
}

// Texts cut at their first NUL; numbers in decimal; several numbers joined by one blank.
std::optional<QString> valueText(const Exiv2::Exifdatum& datum)
{
    const Exiv2::Value& v = datum.value();
    // These two GPS tags go the degrees path rather than being joined as separate numbers.
    if (datum.groupName() == "GPSInfo" && (datum.tag() == 0x0002 || datum.tag() == 0x0004))
        return degreesText(v);
    if (v.typeId() == Exiv2::asciiString || v.typeId() == Exiv2::string) {
        const std::string s = v.toString();
        // Reading through c_str() stops at the first NUL, which drops any padding after it.
        return QString::fromUtf8(s.c_str());
    }
    QStringList parts;
    for (long i = 0; i < v.count(); ++i) {
        if (auto part = componentText(v, i))
            parts.append(*part);
    }
    // When no component gave text, there is no value rather than an empty string.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

QString dateText(std::time_t t)
{
    std::tm tm{};
    // The timestamp is shown in the local time zone. When it cannot be converted, an empty text
    // results, which put then drops.
    if (!::localtime_r(&t, &tm))
        return {};
    char buf[32];
    // strftime returns 0 when the text does not fit, which also gives an empty text.
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
    return QString::fromLatin1(buf, qsizetype(n));
}

void readWithExiv2(const QString& path, const std::function<void(const QString&, std::optional<QString>)>& put)
{
    initExiv2();
    try {
        // The path is converted to the local file-name encoding Exiv2 expects.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false);
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        for (const Property& p : properties) {
            // Properties are looked up in table order; absent ones are simply not put.
            const auto it = exif.findKey(Exiv2::ExifKey(p.exiv2Key));
            if (it != exif.end())
                put(QString::fromLatin1(p.key), valueText(*it));
        }
    } catch (...) {
        // Exiv2 could not read the file; whatever it found before stays.
    }
}

// LibRaw parses some camera files Exiv2 does not read, such as Sigma's and Phase One's.
void readWithLibRaw(const QString& path, const std::function<void(const QString&, std::optional<QString>)>& put)
{
    const std::unique_ptr<LibRawSource> raw = LibRawSource::open(path);
    if (!raw)
        return;
    const RawMetadata m = raw->metadata();
    // Zero, negative and NaN figures all count as unknown, since !(v > 0) is true for each of
    // them.
    auto number = [](double v) -> std::optional<QString> {
        if (!(v > 0))
            return std::nullopt;
        // Going back to float avoids the extra digits a widened float shows, for example "0.004"
        // rather than a long tail.
        return decimalText(float(v)); // LibRaw keeps these as floats
    };
    put(QStringLiteral("Image Make"), m.make);
    put(QStringLiteral("Image Model"), m.model);
    put(QStringLiteral("Image Software"), m.software);
    put(QStringLiteral("Image Artist"), m.artist);
    put(QStringLiteral("EXIF ExposureTime"), number(m.exposureTime));
    put(QStringLiteral("EXIF FNumber"), number(m.fNumber));
    put(QStringLiteral("EXIF ISOSpeedRatings"), number(m.isoSpeed));
    put(QStringLiteral("EXIF FocalLength"), number(m.focalLength));
    put(QStringLiteral("EXIF FocalLengthIn35mmFilm"), number(m.focalLength35mm));
    put(QStringLiteral("EXIF LensModel"), m.lensModel);
    put(QStringLiteral("EXIF LensMake"), m.lensMake);
    // A timestamp of zero or less counts as absent.
    if (m.timestamp > 0)
        put(QStringLiteral("EXIF DateTimeOriginal"), dateText(m.timestamp));
    // A position of exactly 0, 0 is taken as no GPS data, and then all four GPS keys are skipped.
    if (m.gps && (m.gps->latitude != 0 || m.gps->longitude != 0)) {
        put(QStringLiteral("GPS GPSLatitude"), decimalText(m.gps->latitude));
        put(QStringLiteral("GPS GPSLongitude"), decimalText(m.gps->longitude));
        put(QStringLiteral("GPS GPSLatitudeRef"), m.gps->latitudeRef);
        put(QStringLiteral("GPS GPSLongitudeRef"), m.gps->longitudeRef);
    }
}

} // namespace

QMap<QString, QString> RawImageDecoder::readExifTags(const QString& path)
{
    QMap<QString, QString> map;
    const QByteArray signature = fileSignature(path);
    // When fileSignature gives no bytes, neither reader runs and the map is empty.
    if (signature.isEmpty())
        return map;
    bool fallback = false;
    auto put = [&](const QString& key, std::optional<QString> value) {
        // In the fallback pass, a key Exiv2 already filled keeps Exiv2's text; LibRaw only fills
        // gaps.
        if (!value || (fallback && map.contains(key)))
            return;
        const QString text = value->trimmed();
        if (!text.isEmpty())
            map.insert(key, text);
    };
    readWithExiv2(path, put);
    // Files isPlainImage accepts rely on Exiv2 alone, so LibRaw is never opened for them.
    if (!isPlainImage(signature)) {
        fallback = true;
        readWithLibRaw(path, put);
    }
    return map;
}

} // namespace quilra

#pragma GCC diagnostic pop
