/*
 * Shows the photo area as one of three pages of a stacked layout: a clickable empty state, the
 * preview canvas, or a placeholder for a current photo that cannot be shown. The canvas's edit
 * callbacks run controller updates through run() with an error text. sync() chooses the page from
 * the controller's state, testing a failing current photo first, then a missing image, then
 * showing the canvas.
 */
#include "features/workspace/workspace_preview_pane.h"

#include "app/theme.h"
#include "features/workspace/preview_canvas.h"
#include "features/workspace/unshown_photo.h"
#include "features/workspace/workspace_controller.h"
#include "widgets/focus_keeper.h"
#include "widgets/icons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>

namespace quilra {

EmptyPreview::EmptyPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspaceEmptyState"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Open a photo"));
}

void EmptyPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double badge = 88;
    constexpr double gapAfterBadge = 16;
    constexpr double titleHeight = 22;
    constexpr double gapAfterTitle = 6;
    constexpr double hintHeight = 16;
    // The badge, title and hint form one 148-pixel block that is centred vertically. Example: a
    // 400-high widget starts it at y = 126.
    const double total = badge + gapAfterBadge + titleHeight + gapAfterTitle + hintHeight;
    double y = (height() - total) / 2;
    const QRectF badgeRect((width() - badge) / 2, y, badge, badge);
    p.setPen(QPen(QuilraTheme::withOpacity(ThemeRole::Gold, 0.45), 1));
    p.setBrush(QuilraTheme::withOpacity(ThemeRole::Gold, 0.08));
    // The half-pixel inset keeps the one-pixel outline inside the badge rectangle.
    p.drawEllipse(badgeRect.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal dpr = devicePixelRatioF();
    const QPixmap icon = quilraIconPixmap(QStringLiteral("add_photo_alternate"), 40, ThemeRole::Gold,
                                          IconStyle::Outlined, dpr);
    // The 40-pixel icon is offset by half its size from the badge centre so it sits centred.
    p.drawPixmap(QPointF(badgeRect.center().x() - 20, badgeRect.center().y() - 20), icon);
    y += badge + gapAfterBadge;

    p.setPen(QuilraTheme::text());
    p.setFont(QuilraTheme::font(16, QFont::DemiBold));
    p.drawText(QRectF(0, y, width(), titleHeight), Qt::AlignCenter, QStringLiteral("Open a photo"));
    y += titleHeight + gapAfterTitle;
    p.setPen(QuilraTheme::muted());
    p.setFont(QuilraTheme::font(12));
    p.drawText(QRectF(0, y, width(), hintHeight), Qt::AlignCenter,
               QStringLiteral("Click here, or drop files / a folder"));
}

void EmptyPreview::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged out of the widget and released outside does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

PreviewPane::PreviewPane(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _stack(new QStackedLayout(this)), _empty(new EmptyPreview),
      _canvas(new Canvas), _unshown(new UnshownPhoto)
{
    setObjectName(QStringLiteral("previewPane"));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_empty);
    _stack->addWidget(_canvas);
    _stack->addWidget(_unshown);
    // The callbacks keep a raw pointer to the controller, so the controller must outlive the pane
    // and its canvas.
    WorkspaceController* c = &_controller;
    _canvas->setOnCropChanged([c](const CropConfig& crop) { c->run(c->updateCrop(crop), "Could not change the crop"); });
    _canvas->setOnWatermarkChanged(
        [c](const WatermarkConfig& config) { c->run(c->updateWatermark(config), "Could not move the watermark"); });
    _canvas->setOnMaskChanged(
        [c](const LocalMask& mask) { c->run(c->updateAdjust(c->adjust().upsertMask(mask)), "Could not change the mask"); });
    connect(_empty, &EmptyPreview::clicked, this, [this] {
        // Checked again here because a click can arrive before sync() has disabled the widget.
        if (!_controller.busy())
            _controller.run(_controller.pickPhotos(), "Could not open photos");
    });
}

bool PreviewPane::showsEmptyState() const
{
    return _stack->currentWidget() == _empty;
}

bool PreviewPane::showsUnshownPhoto() const
{
    return _stack->currentWidget() == _unshown;
}

void PreviewPane::sync(const WorkspaceViewState& view)
{
    const std::shared_ptr<PhotoItem> photo = _controller.current();
    const bool empty = _controller.previewImage().isNull() || !photo;
    setEnabledKeepingFocus(_empty, !_controller.busy());
    // A current photo that cannot be shown wins over the empty state, even when there is no
    // preview image.
    if (photo && _controller.showFailure()) {
        _unshown->setName(photo->name);
        if (!showsUnshownPhoto())
            _stack->setCurrentWidget(_unshown);
        return;
    }
    if (empty) {
        if (!showsEmptyState())
            _stack->setCurrentWidget(_empty);
        return;
    }
    // Inputs are rebuilt on every sync but handed to the canvas only when they differ or the
    // canvas is about to become visible, so an unchanged canvas is not redrawn.
    const bool showingCanvas = _stack->currentWidget() == _canvas;
    Canvas::Inputs inputs;
    fillCanvasInputs(inputs, _controller, view);
    if (!showingCanvas || !sameCanvasInputs(inputs, _canvas->inputs()))
        _canvas->setInputs(std::move(inputs));
    if (!showingCanvas)
        _stack->setCurrentWidget(_canvas);
}

} // namespace quilra
