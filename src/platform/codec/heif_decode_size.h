#pragma once

// The size of the canvas libheif paints for a HEIF file's primary image when that image is
// derived from others (a grid of tiles or an overlay). That canvas is declared in the item's
// own data, apart from the `ispe` size the file reports, so a hostile file can declare a
// small photo whose grid is enormous.

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

namespace quilra {

// The declared output size of the primary item when it is a 'grid' or 'iovl' item; none
// for other items and for files whose boxes cannot be read (libheif then decides).
std::optional<QSize> heifDerivedCanvasSize(const QByteArray& bytes);

// The same for the item `item` (a thumbnail can be a grid too).
std::optional<QSize> heifDerivedCanvasSize(const QByteArray& bytes, std::uint32_t item);

} // namespace quilra
