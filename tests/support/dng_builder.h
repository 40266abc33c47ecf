#pragma once

// Builds small valid DNG files in memory: a 16-bit RGGB mosaic in a sub-IFD, an optional
// JPEG preview in IFD0, EXIF and GPS blocks and an orientation tag.

#include <QByteArray>

#include <optional>

namespace quilra::test {

struct DngGps {
    double latitude = 0;  // degrees, south negative
    double longitude = 0; // degrees, west negative
};

struct DngParams {
    int width = 320;  // mosaic size
    int height = 240;
    int previewWidth = 160; // 0: no embedded preview
    int previewHeight = 120;
    int orientation = 1;
    bool exif = true;
    std::optional<DngGps> gps = DngGps{-33.8686, 151.2094};
    QByteArray make = "Quilra";
    QByteArray model = "Test Camera Q1";
    QByteArray dateTime = "2024:05:17 14:03:22";
};

// The values the EXIF block of buildDng holds, for tests that check what is read back.
namespace dng_exif {
inline constexpr const char* software = "Quilra DNG Builder 1.0";
inline constexpr const char* artist = "Ana Example";
inline constexpr const char* copyright = "(c) Ana Example";
inline constexpr const char* dateTimeOriginal = "2024:05:17 14:03:20";
inline constexpr const char* dateTimeDigitized = "2024:05:17 14:03:21";
inline constexpr const char* lensMake = "Quilra Optics";
inline constexpr const char* lensModel = "Q 50mm F1.8";
inline constexpr const char* offsetTime = "+02:00";
} // namespace dng_exif

QByteArray buildDng(const DngParams& spec = {});

} // namespace quilra::test
