/*
 * Checks whether the pixel at the centre of an image is close to an expected 0xRRGGBB colour, and
 * is never true for a null image.
 */
#include "support/tile_colour.h"

#include <QColor>

#include <cstdlib>

namespace quilra::test {

bool shows(const QImage& image, unsigned rgb)
{
    if (image.isNull())
        return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor want = QColor::fromRgb(rgb);
    // Each channel must differ by less than 24. For 0xD02020, a red of 0xC0 (a difference of 16)
    // passes and 0xB0 (a difference of 32) fails.
    return std::abs(c.red() - want.red()) < 24 && std::abs(c.green() - want.green()) < 24
        && std::abs(c.blue() - want.blue()) < 24;
}

} // namespace quilra::test
