#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNativeGestureEvent;
class QPainter;
class QTouchEvent;

namespace quilra {

struct CanvasEdit;
struct CanvasScene;

// The photo view of the editor. Outside crop editing it shows the current photo as it will
// be exported (cropped, adjusted, with masks, vignette, logo and caption); while cropping it
// shows the whole photo with the crop frame, its thirds guides and corner handles. Pointer
// gestures on it become edits, handed to the callbacks as new records; the canvas keeps no
// settings of its own and shows an edit once the next setInputs brings it back.
//
// Its objectName is "previewCanvas". The widget fills whatever room its parent gives it and paints the photo's shape fitted
// into that room (contain, centred); outside that area it paints nothing, so the parent's
// background shows. Only the fitted area takes presses and scrolls.
//
// Wiring (the workspace preview pane), in the pane's sync() slot on the controller's
// changed():
//
//     PreviewCanvas::Inputs in;
//     in.image = controller.previewImage();
//     in.exif = current->exif;
//     in.overlay = controller.overlay();
//     in.crop = controller.crop();
//     in.adjust = controller.adjust();
//     in.watermark = controller.watermark();
//     in.watermarkImage = controller.watermarkImage();
//     in.notes = current->notes.isEmpty() ? controller.overlay().notes : current->notes;
//     in.cropEditing = selectedTool == crop;
//     in.maskEditing = selectedTool == adjust && maskMode;
//     in.logoDragAllowed = !in.cropEditing && !in.maskEditing
//                          && in.watermark.source != WatermarkSource::none;
//     in.guideMask = maskEditing && masks exist ? the mask with selectedMaskId, else the first
//                                               : std::nullopt;
//     canvas->setInputs(std::move(in));
//
// and once, at construction:
//
//     canvas->setOnCropChanged([&](const CropConfig& c) { controller.run(controller.updateCrop(c), "crop"); });
//     canvas->setOnWatermarkChanged([&](const WatermarkConfig& w) {
//         controller.run(controller.updateWatermark(w), "watermark"); });
//     canvas->setOnMaskChanged([&](const LocalMask& m) {
//         controller.run(controller.updateAdjust(controller.adjust().upsertMask(m)), "mask"); });
//
// Callbacks are called synchronously from the pointer, touch and wheel handlers, at most
// once per event. Each step of a gesture computes from the inputs of the last setInputs
// (pans from the last pointer position, corner resizes and pinches from the values at the
// gesture's start), so the pane must re-sync on every notify for a drag to follow the
// pointer. setInputs may be called from inside a callback.
class PreviewCanvas : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        // The photo as shown: the display image or the adjusted preview. A null image keeps
        // the one of the previous sync, so a re-decode never shows an empty frame; the pane
        // shows its empty state instead of the canvas when there is no photo at all.
        QImage image;
        ExifData exif;
        OverlayConfig overlay;
        CropConfig crop;
        AdjustConfig adjust;
        WatermarkConfig watermark;
        // The caption notes: the photo's own, or the overlay's shared notes when those are empty.
        QString notes;
        // The decoded logo; null: no logo.
        QImage watermarkImage;
        // The mask whose outline and handles are shown (and dragged) while mask editing.
        std::optional<LocalMask> guideMask;
        // The Crop tool is open: the whole photo with the crop frame.
        bool cropEditing = false;
        // The Adjust tool shows its mask pane: the guide mask's handles take the gestures.
        bool maskEditing = false;
        // The logo may be moved and resized (neither cropping nor mask editing, and a logo
        // source is chosen); its outline and resize square are shown then.
        bool logoDragAllowed = false;
    };

    using CropChanged = std::function<void(const CropConfig&)>;
    using WatermarkChanged = std::function<void(const WatermarkConfig&)>;
    using MaskChanged = std::function<void(const LocalMask&)>;
    using GestureEnded = std::function<void()>;

    explicit PreviewCanvas(QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    // Replaces the inputs; repaints only when what is shown changes.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const;

    // Pans, corner drags, pinches and scroll zoom. Always wire it.
    void setOnCropChanged(CropChanged callback);
    // Logo moves and resizes; none (the default) disables logo dragging and its handles.
    void setOnWatermarkChanged(WatermarkChanged callback);
    // The edited guide mask, unclamped values already clamped by LocalMask::clamped; none
    // (the default) disables the mask handles.
    void setOnMaskChanged(MaskChanged callback);
    // Called once when a pointer or pinch gesture that was editing something ends.
    void setOnGestureEnd(GestureEnded callback);

    // The shape shown: the whole photo while cropping, otherwise the crop's output size.
    QSizeF shownShape() const;
    // Where that shape is painted, in widget coordinates (empty without an image).
    QRectF canvasRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct State;

    void _rebuildPainter(const QRectF& canvasBefore);
    CanvasScene _scene() const;
    bool _startGesture(QPointF at, int pointers);
    void _stepGesture(QPointF at, double scale);
    void _endGesture();
    void _deliver(const CanvasEdit& edit);
    void _updateHoverCursor(QPointF at);
    // Paints through the kept device-pixel layer, repainting it when `key`, the size or the
    // device scale changed: with `build` (handed the layer's image, already of the device
    // size) when given and it succeeds, else with `paint`.
    void _paintLayer(QPainter& painter, const QSizeF& size, std::uint64_t key,
                     const std::function<void(QPainter&)>& paint,
                     const std::function<bool(QImage&)>& build = {});
    bool _touchEvent(QTouchEvent* event);
    bool _nativeGestureEvent(QNativeGestureEvent* event);

    std::unique_ptr<State> _d;
};

} // namespace quilra
