#pragma once

// Camera-style JPEGs for tests and benchmarks: a main image with a second, reduced JPEG
// behind it, indexed by a Multi-Picture Format segment (APP2 "MPF\0").

#include <QByteArray>

#include <cstdint>

namespace quilra::test {

struct MpfJpeg {
    QByteArray bytes;
    qsizetype previewOffset = 0; // of the preview's start-of-image marker in `bytes`
};

// How the index describes the second image.
struct MpfEntry {
    std::uint32_t attribute = 0x00010002; // flags and MP type: a large (full HD) thumbnail
    qsizetype sizeChange = 0;             // added to the image's true length in the index
};

// `main` and `preview` are whole JPEG streams; `orientation` (1..8) goes into an EXIF
// segment of the main image when it is not 1.
MpfJpeg jpegWithMpfPreview(const QByteArray& main, const QByteArray& preview, int orientation = 1,
                           MpfEntry entry = {});

// A JPEG of `width` × `height` in one colour (0xRRGGBB), quality 90.
QByteArray solidJpeg(int width, int height, unsigned rgb);

// A greyscale JPEG (one component) of one level, as a gain map is stored.
QByteArray greyJpeg(int width, int height, int level);

} // namespace quilra::test
