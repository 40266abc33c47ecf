#pragma once

// Turning decoded pixels described by a colour profile into sRGB with Little CMS. A
// conversion is built once per distinct profile and kept in a small cache; profiles that
// describe sRGB, and profiles lcms cannot use, give no conversion, so that their pictures
// decode exactly as untagged ones.

#include "platform/codec/colour_shaper.h"
#include "platform/codec/pixel_image.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>

namespace quilra {

// Embedded profiles larger than this are ignored unread.
inline constexpr std::int64_t maxColourProfileBytes = 4 << 20;

// An lcms transform from one profile into sRGB, over 8-bit RGBA pixels (alpha kept) or, for
// a CMYK profile, 8-bit CMYK pixels (not inverted) into opaque RGBA in place. Safe to use
// from several threads at once.
class SrgbConversion {
public:
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    bool cmyk() const { return _cmyk; }
    // Converts `count` pixels at `pixels` in place, on this thread.
    void convertPixels(std::uint8_t* pixels, int count) const;
    // Rows [begin, end) of `image`, on this thread.
    void convertRows(PixelImage& image, int begin, int end) const;
    // All of `image`, over rows on the kernel pool.
    void convert(PixelImage& image) const;

    // Built from an open lcms profile handle (which the caller keeps and closes); null when
    // lcms refuses it.
    static std::shared_ptr<const SrgbConversion> fromProfile(void* profile, bool cmyk);

private:
    SrgbConversion(void* transform, bool cmyk, std::unique_ptr<const ColourShaper> shaper)
        : _transform(transform), _cmyk(cmyk), _shaper(std::move(shaper))
    {
    }

    void* _transform;
    bool _cmyk;
    std::unique_ptr<const ColourShaper> _shaper; // lcms's results, faster, where it has them
};

using SrgbConversionPtr = std::shared_ptr<const SrgbConversion>;

// The conversion of an ICC profile's pixels into sRGB: a null one for an sRGB profile; none
// for a profile that is damaged, too large, neither an RGB nor a CMYK profile, or refused.
std::optional<SrgbConversionPtr> srgbConversionForIcc(QByteArrayView icc);

// Adobe RGB (1998), the DCF option of cameras that write no profile.
SrgbConversionPtr adobeRgbConversion();
// The ICC profile of that Adobe RGB (1998), for a picture that is to carry it.
QByteArray adobeRgbIcc();

// Colour primaries and transfer as coded-picture code points (ISO/IEC 23091-2, the nclx
// box of HEIF files): Display P3, DCI-P3, BT.2020 and BT.709 primaries. None for sRGB and
// for what is not supported (HDR transfers among them).
SrgbConversionPtr srgbConversionForCodePoints(int primaries, int transfer);

// True when the profile in `icc` describes sRGB by its colorants and tone curves.
bool isSrgbProfile(QByteArrayView icc);

} // namespace quilra
