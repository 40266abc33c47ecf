#pragma once

// Camera-style JPEGs for tests and benchmarks: a main image with a second, reduced JPEG
// behind it, indexed by a Multi-Picture Format segment (APP2 "MPF\0").

#include <QByteArray>

namespace quilra::test {

struct MpfJpeg {
    QByteArray bytes;
    qsizetype previewOffset = 0; // of the preview's start-of-image marker in `bytes`
};

// `main` and `preview` are whole JPEG streams; `orientation` (1..8) goes into an EXIF
// segment of the main image when it is not 1.
MpfJpeg jpegWithMpfPreview(const QByteArray& main, const QByteArray& preview, int orientation = 1);

// A JPEG of `width` × `height` in one colour (0xRRGGBB), quality 90.
QByteArray solidJpeg(int width, int height, unsigned rgb);

} // namespace quilra::test
