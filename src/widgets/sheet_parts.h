#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace quilra {

// `r` with its top corners rounded by `radius`, closed along its bottom edge.
QPainterPath topRoundedPath(const QRectF& r, qreal radius);

// A bottom sheet's panel: the raised fill with a hairline outline, top corners rounded.
void paintSheetPanel(QPainter& p, const QRectF& r, qreal radius);

// The bar at the top of a bottom sheet that shows it can be dragged down.
class SheetHandle final : public QWidget {
public:
    explicit SheetHandle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quilra
