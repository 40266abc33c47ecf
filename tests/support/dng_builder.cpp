/*
 * Builds a DNG in memory through TiffBuilder. buildDng fills IFD0 with either a JPEG preview or
 * the raw mosaic, then adds the camera strings, orientation and colour tags. The raw, EXIF and GPS
 * blocks hang off IFD0 as child IFDs. Each IFD is stable-sorted by tag before it is linked or
 * built, so the builder calls can be made in any tag order. The mosaic samples and the level tags
 * come from the same two constants, so tests can predict exact raw values.
 */
#include "support/dng_builder.h"

#include "support/tiff_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quilra::test {

namespace {

// Raw samples run from this black level up to the white level; mosaic() and the level tags in
// addRawImage both read these constants.
constexpr std::uint16_t blackLevel = 256;
constexpr std::uint16_t whiteLevel = 4095;

// A smooth colour scene sampled through an RGGB filter: red grows to the right, green
// downwards, blue stays at a half.
QByteArray mosaic(int width, int height)
{
    // Each sample takes two bytes, low byte first; the loop writes every byte, so the
    // uninitialised buffer ends up fully filled.
    QByteArray out(qsizetype(width) * height * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    const int range = whiteLevel - blackLevel;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int v;
            // Even row and even column get the red ramp, odd row and odd column a fixed half, and
            // the other two sites the green ramp. For width 320 the range is 3839: x = 0 stores
            // 256 and x = 318 stores 256 + 3839·318/319 = 4082. std::max keeps a one-pixel side
            // from dividing by zero.
            if ((y & 1) == 0 && (x & 1) == 0)
                v = range * x / std::max(1, width - 1);
            else if ((y & 1) == 1 && (x & 1) == 1)
                v = range / 2;
            else
                v = range * y / std::max(1, height - 1);
            const auto s = std::uint16_t(blackLevel + v);
            *p++ = static_cast<unsigned char>(s & 0xFF);
            *p++ = static_cast<unsigned char>(s >> 8);
        }
    }
    return out;
}

// Splits an angle into three unsigned rationals: degrees, minutes and seconds in thousandths. The
// sign is dropped because buildDng writes the hemisphere letter in its own tag. For -33.8686 this
// gives 33/1, 52/1 and 6960/1000.
std::vector<std::pair<std::uint32_t, std::uint32_t>> degreesMinutesSeconds(double value)
{
    const double a = std::fabs(value);
    const double degrees = std::floor(a);
    const double minutes = std::floor((a - degrees) * 60);
    const double seconds = ((a - degrees) * 60 - minutes) * 60;
    return {{std::uint32_t(degrees), 1}, {std::uint32_t(minutes), 1}, {std::uint32_t(std::lround(seconds * 1000)), 1000}};
}

// Entries must stand in ascending tag order; blob() adds its length tag right after the offset.
void sortEntries(TiffIfd& ifd)
{
    // Stable, so entries that share a tag keep the order in which they were added.
    std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                     [](const TiffIfd::Entry& a, const TiffIfd::Entry& b) { return a.tag < b.tag; });
}

void addRawImage(TiffIfd& ifd, int width, int height)
{
    ifd.longs(254, {0})
        .longs(256, {std::uint32_t(width)})
        .longs(257, {std::uint32_t(height)})
        .shorts(258, {16})
        .shorts(259, {1})
        .shorts(262, {32803})
        .blob(273, 279, mosaic(width, height))
        .shorts(277, {1})
        .longs(278, {std::uint32_t(height)})
        .shorts(284, {1})
        .shorts(33421, {2, 2})
        .raw(33422, tByte, 4, QByteArray("\x00\x01\x01\x02", 4))
        .shorts(50714, {blackLevel})
        .shorts(50717, {whiteLevel});
}

} // namespace

QByteArray buildDng(const DngParams& spec)
{
    TiffBuilder builder;
    auto ifd0 = builder.ifd();
    // A preview needs both sides above zero; otherwise the raw mosaic goes straight into IFD0 and
    // no raw sub-IFD is made.
    const bool preview = spec.previewWidth > 0 && spec.previewHeight > 0;
    if (preview) {
        ifd0->longs(254, {1})
            .longs(256, {std::uint32_t(spec.previewWidth)})
            .longs(257, {std::uint32_t(spec.previewHeight)})
            .shorts(258, {8, 8, 8})
            .shorts(259, {7})
            .shorts(262, {6})
            .blob(273, 279, makeJpeg(spec.previewWidth, spec.previewHeight))
            .shorts(277, {3})
            .longs(278, {std::uint32_t(spec.previewHeight)})
            .shorts(284, {1});
    } else {
        addRawImage(*ifd0, spec.width, spec.height);
    }
    // These are written in either branch, so IFD0 always carries make, model, orientation and the
    // fixed dng_exif strings.
    ifd0->ascii(271, spec.make)
        .ascii(272, spec.model)
        .shorts(274, {std::uint16_t(spec.orientation)})
        .ascii(305, dng_exif::software)
        .ascii(306, spec.dateTime)
        .ascii(315, dng_exif::artist)
        .ascii(33432, dng_exif::copyright);
    if (preview) {
        // With a preview in IFD0, the raw image gets an IFD of its own, which is sorted before
        // IFD0 links to it through tag 330.
        auto raw = builder.ifd();
        addRawImage(*raw, spec.width, spec.height);
        sortEntries(*raw);
        ifd0->child(330, raw);
    }
    if (spec.exif) {
        auto exif = builder.ifd();
        // Apart from the dng_exif strings, every value in this block is fixed and does not depend
        // on spec.
        exif->rationals(33434, {{1, 250}})
            .rationals(33437, {{18, 10}})
            .shorts(34850, {3})
            .shorts(34855, {400})
            .undefined(36864, "0231")
            .ascii(36867, dng_exif::dateTimeOriginal)
            .ascii(36868, dng_exif::dateTimeDigitized)
            .ascii(36880, dng_exif::offsetTime)
            .ascii(36881, dng_exif::offsetTime)
            .srationals(37380, {{-1, 3}})
            .rationals(37381, {{170, 100}})
            .rationals(37382, {{5, 2}})
            .shorts(37383, {5})
            .shorts(37385, {16})
            .rationals(37386, {{50, 1}})
            .shorts(40961, {1})
            .shorts(41986, {0})
            .shorts(41987, {1})
            .shorts(41989, {75})
            .ascii(42035, dng_exif::lensMake)
            .ascii(42036, dng_exif::lensModel);
        ifd0->child(34665, exif);
    }
    if (spec.gps) {
        auto gps = builder.ifd();
        // The reference letters come from the sign and the rationals from the absolute value; the
        // default latitude of -33.8686 gives "S".
        gps->raw(0, tByte, 4, QByteArray("\x02\x03\x00\x00", 4))
            .ascii(1, spec.gps->latitude < 0 ? "S" : "N")
            .rationals(2, degreesMinutesSeconds(spec.gps->latitude))
            .ascii(3, spec.gps->longitude < 0 ? "W" : "E")
            .rationals(4, degreesMinutesSeconds(spec.gps->longitude));
        ifd0->child(34853, gps);
    }
    // The colour matrix makes the camera space linear sRGB; the white balance is neutral.
    ifd0->raw(50706, tByte, 4, QByteArray("\x01\x04\x00\x00", 4))
        .raw(50707, tByte, 4, QByteArray("\x01\x01\x00\x00", 4))
        .ascii(50708, spec.make + " " + spec.model)
        .srationals(50721, {{32406, 10000}, {-15372, 10000}, {-4986, 10000},
                            {-9689, 10000}, {18758, 10000}, {415, 10000},
                            {557, 10000}, {-2040, 10000}, {10570, 10000}})
        .rationals(50728, {{1, 1}, {1, 1}, {1, 1}})
        .shorts(50778, {21});
    // IFD0 is sorted last, because the child links and colour tags were appended after
    // higher-numbered tags.
    sortEntries(*ifd0);
    return builder.build(ifd0);
}

} // namespace quilra::test
