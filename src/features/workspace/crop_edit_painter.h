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

    void paint(QPainter& canvas, const QSizeF& size) const;
    // True when the photo (by identity), the crop or the adjustments differ from `previous`'s.
    bool shouldRepaint(const CropEditPainter& previous) const;

    // The crop on a canvas of `size` showing the whole photo.
    QRectF cropRect(const QSizeF& size) const;

private:
    QImage _photo;
    CropConfig _crop;
    AdjustConfig _adjust;
};

} // namespace quilra
