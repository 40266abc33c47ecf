#pragma once

// PNG files of every colour type, bit depth and interlacing, written with libpng, for the
// decoder tests (Qt's writer makes only some of them).

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quilra::test {

struct PngSpec {
    int width = 1;
    int height = 1;
    int depth = 8;       // bits per sample: 1, 2, 4, 8 or 16 as the colour type allows
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
    // width × height × channels samples, row by row, each below 2^depth.
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> paletteAlpha;               // tRNS of a palette image
    std::optional<std::array<std::uint16_t, 3>> transparent; // tRNS of grey (first value) or RGB
};

int channelsOf(int colourType);

// Samples from a fixed pseudo-random sequence, each below 2^depth (or the palette size).
std::vector<std::uint16_t> noiseSamples(const PngSpec& spec, std::uint32_t seed, int limit = 0);

QByteArray buildPng(const PngSpec& spec);

// An 8-bit RGB PNG of one colour (0xRRGGBB) with tEXt chunks (key, text), written a row at
// a time: pictures of hundreds of megapixels cost a row of memory and compress to little.
QByteArray buildSolidPng(int width, int height, unsigned rgb, const std::vector<std::pair<QByteArray, QByteArray>>& texts);

} // namespace quilra::test
