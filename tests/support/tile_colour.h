#pragma once

// What a gallery tile shows, for tests of where its picture came from.

#include <QImage>

namespace quilra::test {

// True when the colour in the middle of `image` is near `rgb` (0xRRGGBB), as tiles of
// pictures of one colour show it after scaling and compression.
bool shows(const QImage& image, unsigned rgb);

} // namespace quilra::test
