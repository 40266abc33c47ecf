/*
 * Decides which canvas edits apply. Watermark dragging is allowed only outside crop and mask
 * editing, and only when a watermark source is set. While masks are being edited, it also picks
 * the guide mask.
 */
#include "features/workspace/workspace_canvas_inputs.h"

namespace quilra {

CanvasWiring canvasWiring(const AdjustConfig& adjust, const WatermarkConfig& watermark, const WorkspaceViewState& view)
{
    CanvasWiring w;
    w.watermarkDrag = !view.cropEditing() && !view.maskEditing() && watermark.source != WatermarkSource::none;
    w.maskEdit = view.maskEditing();
    if (view.maskEditing() && !adjust.masks.empty()) {
        // The guide is the first mask unless one matches the selected id; with no selection or no
        // match, the first stays.
        w.guideMask = adjust.masks.front();
        for (const LocalMask& m : adjust.masks) {
            if (view.selectedMaskId && m.id == *view.selectedMaskId) {
                w.guideMask = m;
                break;
            }
        }
    }
    return w;
}

} // namespace quilra
