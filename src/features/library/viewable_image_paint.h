#pragma once

#include "features/library/viewable_image.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quilra {

// The drawing ViewableImage and the gallery's tiles share, so a tile in the grid looks like
// the control that shows the same photo elsewhere.

// Where a picture of `picture` size lands in `box` with `fit`, centred.
QRectF fittedPictureRect(QSizeF picture, const QRectF& box, ImageFit fit);

// The "RAW" label, 6 from the left and top edges of `box`.
void paintRawBadge(QPainter& p, const QRectF& box);

// The dark box of a picture not there yet.
QColor pictureBoxColor();

// The placeholder of a file that cannot be shown: the dark box with `icon` ("raw_on" or
// "broken_image") of `iconSize` in its centre, and the badge for RAW files.
void paintPicturePlaceholder(QPainter& p, const QRectF& box, const QString& icon, qreal iconSize, bool rawBadge,
                             qreal dpr);

} // namespace quilra
