#pragma once

// Owners of Little CMS objects, which are freed each by its own call, the readers of a
// profile's header signatures, and what sRGB is made of.

#include <lcms2.h>

#include <cstdint>
#include <memory>

namespace quilra::lcms {

struct ProfileClose {
    void operator()(void* profile) const
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};
struct TransformFree {
    void operator()(void* transform) const
    {
        if (transform)
            cmsDeleteTransform(transform);
    }
};
struct CurveFree {
    void operator()(cmsToneCurve* curve) const
    {
        if (curve)
            cmsFreeToneCurve(curve);
    }
};

using Profile = std::unique_ptr<void, ProfileClose>;
using Transform = std::unique_ptr<void, TransformFree>;
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// A profile's colour space and class, as the numbers its header holds. lcms hands them back
// as enums, but a file may hold any four bytes there, and an enum variable must never hold a
// value outside its type.
inline std::uint32_t colourSpaceOf(cmsHPROFILE profile)
{
    return std::uint32_t(cmsGetColorSpace(profile));
}
inline std::uint32_t deviceClassOf(cmsHPROFILE profile)
{
    return std::uint32_t(cmsGetDeviceClass(profile));
}

// The tags of a matrix-shaper profile's tone curves and colorants, red, green and blue.
inline constexpr cmsTagSignature curveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
inline constexpr cmsTagSignature colorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};

inline constexpr cmsCIExyY d65{0.3127, 0.3290, 1.0};
inline constexpr cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

// sRGB's tone curve, as lcms builds it for its own sRGB profile.
inline Curve srgbCurve()
{
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, params));
}

// An RGB profile of `primaries` and `white` with `curve` for all three channels.
inline Profile rgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, const cmsToneCurve* curve)
{
    auto* c = const_cast<cmsToneCurve*>(curve);
    cmsToneCurve* curves[3] = {c, c, c};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

} // namespace quilra::lcms
