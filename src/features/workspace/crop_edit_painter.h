#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"

#include <QImage>
#include <QPainter>
#include <QSizeF>

namespace quilra {

// What the preview canvas paints while the Crop tool is open: the whole photo through its
// colour adjustments, masks and vignette, everything outside the crop dimmed, the crop's
// gold frame, its rule-of-thirds guides and the four corner handles.
class CropEditPainter {
public:
    CropEditPainter(QImage photo, CropConfig crop, AdjustConfig adjust)
        : _photo(std::move(photo)), _crop(std::move(crop)), _adjust(std::move(adjust))
    {
    }

    // paintPhoto, then paintFrame.
    void paint(QPainter& canvas, const QSizeF& size) const;
    // The adjusted photo alone: it changes only with the photo or the adjustments, so a
    // caller may keep it while the crop is dragged.
    void paintPhoto(QPainter& canvas, const QSizeF& size) const;
    // The dim, the frame, the guides and the handles over it.
    void paintFrame(QPainter& canvas, const QSizeF& size) const;

    // True when the photo (by identity), the crop or the adjustments differ from `previous`'s.
    bool shouldRepaint(const CropEditPainter& previous) const;

    const QImage& photo() const { return _photo; }
    const AdjustConfig& adjust() const { return _adjust; }

    // The crop on a canvas of `size` showing the whole photo.
    QRectF cropRect(const QSizeF& size) const;

private:
    QImage _photo;
    CropConfig _crop;
    AdjustConfig _adjust;
};

} // namespace quilra
