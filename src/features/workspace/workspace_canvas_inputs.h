#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "features/workspace/workspace_tools.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace quilra {

class WorkspaceController;

// Everything the preview pane hands the canvas on one sync. Images compare by identity.
struct PreviewCanvasInputs {
    QImage image;
    ExifData exif;
    OverlayConfig overlay;
    CropConfig crop;
    AdjustConfig adjust;
    WatermarkConfig watermark;
    QString notes;
    QImage watermarkImage;
    std::function<void(const WatermarkConfig&)> onWatermarkChanged; // empty: the logo cannot be dragged
    std::function<void(const CropConfig&)> onCropChanged;
    std::function<void(const LocalMask&)> onMaskChanged; // set only while editing masks
    std::optional<LocalMask> guideMask;
    bool cropEditing = false;
    bool maskEditing = false;

    // Equal settings, the same images and the same callbacks present (callbacks themselves
    // cannot be compared; the pane makes them once).
    bool sameAs(const PreviewCanvasInputs& other) const;
};

// Which of the canvas's edits the view state allows, from the settings alone.
struct CanvasWiring {
    bool watermarkDrag = false;
    bool maskEdit = false;
    std::optional<LocalMask> guideMask;
};
CanvasWiring canvasWiring(const AdjustConfig& adjust, const WatermarkConfig& watermark, const WorkspaceViewState& view);

// The canvas inputs for the controller's current photo and settings; the callbacks start the
// controller's updates through its `run`.
PreviewCanvasInputs canvasInputsFor(WorkspaceController& controller, const WorkspaceViewState& view);

} // namespace quilra
