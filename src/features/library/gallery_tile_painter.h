#pragma once

#include "features/library/viewable_image.h"

#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace quilra {

// How a photo is shown in a gallery tile.
inline const ViewableImageOptions tilePicture = ViewableImageOptions::tile();

// What one tile shows.
struct TileLook {
    // What fills the upper part of a photo tile.
    enum class Picture { box, spinner, image, placeholder };

    QString name;
    bool folder = false;
    bool selected = false;
    bool more = false; // the "more" button (photos with a menu)
    bool raw = false;
    Picture picture = Picture::box;
    int spinnerAngle = 0;
};

// The part of a tile above its name.
QRect tileUpperRect(const QRect& tile);

// `source` cut to cover `size` (logical pixels at `dpr`), its top corners rounded like the
// tile's, ready to be drawn without scaling.
QImage bakeTilePicture(const QImage& source, QSize size, qreal dpr);

// One tile: the frame (radius 8, a gold border 1.6 wide when selected, else a hairline), the
// folder icon or the picture with the RAW badge, the "more" button and the name.
void paintGalleryTile(QPainter& p, const QRect& tile, const TileLook& look, const QImage& baked, qreal dpr);

// The accent ring around the tile that has the keyboard focus, just outside its frame.
void paintTileFocus(QPainter& p, const QRect& tile);

} // namespace quilra
