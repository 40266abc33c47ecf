#pragma once

// HEIC files changed in place from a real phone photo (the fixture heif/IMG_5195.HEIC: a
// grid of 42 tiles of 512 × 512, item 43, with its Exif item 44 described by a 'cdsc'
// reference). Every change keeps the sizes of the boxes, so the file stays readable.

#include <QByteArray>
#include <QtGlobal>

namespace quilra::test {

// The grid's canvas, as its item data ('idat') declares it, set to width × height.
QByteArray withGridCanvas(QByteArray heic, quint16 width, quint16 height);

// The photo made into a file whose thumbnail is that grid, declaring width × height: the
// first tile (shown) becomes the primary image, and the grid, its reported size set to the
// tile's, the primary's thumbnail. Empty (with a test failure) for another layout.
QByteArray withGridThumbnail(const QByteArray& heic, quint16 width, quint16 height);

} // namespace quilra::test
