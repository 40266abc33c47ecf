#pragma once

// Owners of Little CMS objects, which are freed each by its own call.

#include <lcms2.h>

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

} // namespace quilra::lcms
