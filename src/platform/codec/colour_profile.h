#pragma once

// Turning decoded pixels into sRGB by what their picture states of its colours. One decision,
// srgbConversionFor, takes a stated profile and the colour model of the decoded pixels and
// says whether and how they are converted: not at all, by a fast kernel of lcms's own results,
// or by Little CMS itself, with the intent and black-point compensation it chose. Every
// decoder asks it. A conversion is built once per distinct profile and kept in a small cache;
// the fast kernel's tables are measured against lcms on the kernel pool while the decoding
// goes on, and the first pixels to be converted wait for them if need be.

#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quilra {

// Embedded profiles larger than this are ignored unread.
inline constexpr std::int64_t maxColourProfileBytes = 4 << 20;

// The colour model of decoded pixels. Whatever the model, they are four bytes a pixel: grey
// ones hold their level in red, green and blue alike; CMYK ones their ink amounts (0 none,
// 255 full) in the place of red, green, blue and alpha.
enum class PixelModel { grey, greyAlpha, rgb, rgba, cmyk };

// An ICC profile as a picture carries it. Its fingerprint, taken once over all its bytes, is
// what the conversion cache finds it by, however large it is.
class ColourProfile {
public:
    ColourProfile() = default; // states nothing
    explicit ColourProfile(QByteArray icc);

    bool isNull() const { return _icc.isEmpty(); }
    const QByteArray& icc() const { return _icc; }

    struct Fingerprint {
        std::array<std::uint64_t, 2> hash{};
        qsizetype size = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    const Fingerprint& fingerprint() const { return _fingerprint; }

private:
    QByteArray _icc;
    Fingerprint _fingerprint;
};

// What a picture states of its colours, strongest first: its own profile, then what stands
// for one where that is of no use (a camera's EXIF colour space, a preview's main image).
using ColourStatement = std::vector<ColourProfile>;

enum class ColourIntent { perceptual, relativeColorimetric };
enum class ColourKernel {
    shaper, // a matrix-shaper RGB profile's tables, lcms's results within a level
    greyTable, // lcms's sRGB colour of each grey level
    plainCmyk, // inks over white, for CMYK pixels that state no usable profile
    lcms, // an lcms transform of 8-bit pixels
    lcmsExact, // lcms's whole way for each (CMYK) pixel, no grid between
};
// How a conversion goes.
struct ColourWay {
    ColourIntent intent = ColourIntent::relativeColorimetric;
    bool blackPointCompensation = false;
    ColourKernel kernel = ColourKernel::lcms;
    bool operator==(const ColourWay&) const = default;
};

// Pixels of one colour model into sRGB, in place, alpha kept (CMYK pixels come out opaque).
// Safe to use from several threads at once.
class SrgbConversion {
public:
    struct Parts; // what the kernel runs on
    SrgbConversion(ColourWay way, bool cmyk, std::shared_ptr<const Parts> parts);
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // Waits for the shaper's tables where they are still being measured.
    ColourWay way() const;
    bool cmyk() const { return _cmyk; }
    // Converts `count` pixels at `pixels` in place, on this thread.
    void convertPixels(std::uint8_t* pixels, int count) const;
    // Rows [begin, end) of `image`, on this thread.
    void convertRows(PixelImage& image, int begin, int end) const;
    // All of `image`, over rows on the kernel pool.
    void convert(PixelImage& image) const;

private:
    ColourWay _way;
    bool _cmyk;
    std::shared_ptr<const Parts> _parts;
};

using SrgbConversionPtr = std::shared_ptr<const SrgbConversion>;

// The decision for one profile: how pixels of `model` that `profile` describes become sRGB.
// None where the profile is of no use for them (none at all, damaged, too large, of another
// colour model than the pixels, refused by lcms): they decode as if it were not there. A null
// conversion where it describes sRGB: they decode exactly as untagged ones.
std::optional<SrgbConversionPtr> srgbConversionFor(const ColourProfile& profile, PixelModel model);
// The decision for a picture: the first profile of `statement` of use for its pixels decides.
// Where none is, CMYK pixels go through the plain conversion and others are left alone (null).
SrgbConversionPtr srgbConversionFor(const ColourStatement& statement, PixelModel model);

// Adobe RGB (1998), the DCF option of cameras that write no profile.
const ColourProfile& adobeRgbColourProfile();
// The ICC profile of that Adobe RGB (1998), for a picture that is to carry it.
QByteArray adobeRgbIcc();

// The profile that colour primaries and transfer as coded-picture code points (ISO/IEC
// 23091-2, the nclx box of HEIF files) describe: Display P3, DCI-P3, BT.2020 and BT.709
// primaries with the sRGB curve, linear light or a plain gamma. What is not supported (HDR
// transfers, other primaries) is left as decoded: it states sRGB.
const ColourProfile& codePointsColourProfile(int primaries, int transfer);

// True when `icc` describes sRGB by its colorants and tone curves (a grey profile by its curve).
bool isSrgbProfile(QByteArrayView icc);

} // namespace quilra
