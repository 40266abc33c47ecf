#pragma once

// A fast form of an lcms transform from a matrix-shaper RGB profile into sRGB over 8-bit
// RGBA pixels: lcms's own evaluations of the profile's tone curves, of the matrix between
// the two profiles' linear light and of sRGB's encoding, kept as tables and run here, eight
// pixels at a time where the processor has AVX2. It is only made where it gives lcms's own
// 8-bit results within a level over a grid of colours.

#include <cstdint>
#include <memory>

namespace quilra {

class ColourShaper {
public:
    // Measured from `profile` for lcms's `intent` and `flags` and checked against `reference`,
    // lcms's 8-bit RGBA transform of it into sRGB made with them (both lcms handles); none
    // where the profile is no plain matrix shaper or the tables would differ from lcms.
    static std::unique_ptr<const ColourShaper> measure(void* profile, void* reference, std::uint32_t intent,
                                                       std::uint32_t flags);

    // Converts `count` RGBA pixels in place; alpha is kept.
    void run(std::uint8_t* pixels, int count) const;

private:
    static constexpr int encodeSteps = 1 << 14;

    float _linear[3][256];
    float _matrix[3][3];
    std::uint8_t _encode[encodeSteps + 1];
};

} // namespace quilra
