#pragma once

// Owners of Little CMS objects, which are freed each by its own call, and the readers of a
// profile's header signatures.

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

} // namespace quilra::lcms
