#pragma once

// Whether a TIFF-structured file is a camera RAW file or a plain TIFF image, from its
// header and first IFD.

#include <cstddef>
#include <cstdint>

namespace quilra {

// What the first IFD of a TIFF structure says about the file.
struct TiffProbe {
    bool valid = false;      // a readable TIFF header and first IFD
    int orientation = 1;     // tag 274, 1..8 (1 when absent or out of range)
    bool statesOrientation = false; // tag 274 is there with a value of 1..8
    bool cameraRaw = false;  // the structure of a camera RAW file, not a plain TIFF image
};

// Reads a TIFF header and its first IFD from `size` bytes at `data` (bounds-checked).
TiffProbe probeTiff(const std::uint8_t* data, std::size_t size);

} // namespace quilra
