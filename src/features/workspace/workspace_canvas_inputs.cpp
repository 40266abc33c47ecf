#include "features/workspace/workspace_canvas_inputs.h"

#include "features/workspace/workspace_controller.h"

namespace quilra {

bool PreviewCanvasInputs::sameAs(const PreviewCanvasInputs& o) const
{
    return image.cacheKey() == o.image.cacheKey() && watermarkImage.cacheKey() == o.watermarkImage.cacheKey()
           && cropEditing == o.cropEditing && maskEditing == o.maskEditing
           && bool(onWatermarkChanged) == bool(o.onWatermarkChanged) && bool(onCropChanged) == bool(o.onCropChanged)
           && bool(onMaskChanged) == bool(o.onMaskChanged) && notes == o.notes && crop == o.crop
           && adjust == o.adjust && watermark == o.watermark && overlay == o.overlay && guideMask == o.guideMask
           && exif == o.exif;
}

CanvasWiring canvasWiring(const AdjustConfig& adjust, const WatermarkConfig& watermark, const WorkspaceViewState& view)
{
    CanvasWiring w;
    w.watermarkDrag = !view.cropEditing() && !view.maskEditing() && watermark.source != WatermarkSource::none;
    w.maskEdit = view.maskEditing();
    if (view.maskEditing() && !adjust.masks.empty()) {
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

PreviewCanvasInputs canvasInputsFor(WorkspaceController& c, const WorkspaceViewState& view)
{
    PreviewCanvasInputs in;
    const auto photo = c.current();
    in.image = c.previewImage();
    if (photo)
        in.exif = photo->exif;
    in.overlay = c.overlay();
    in.crop = c.crop();
    in.adjust = c.adjust();
    in.watermark = c.watermark();
    in.notes = photo && !photo->notes.isEmpty() ? photo->notes : c.overlay().notes;
    in.watermarkImage = c.watermarkImage();
    in.cropEditing = view.cropEditing();
    in.maskEditing = view.maskEditing();

    const CanvasWiring wiring = canvasWiring(in.adjust, in.watermark, view);
    in.guideMask = wiring.guideMask;
    WorkspaceController* controller = &c;
    in.onCropChanged = [controller](const CropConfig& crop) {
        controller->run(controller->updateCrop(crop), "changing the crop");
    };
    if (wiring.watermarkDrag) {
        in.onWatermarkChanged = [controller](const WatermarkConfig& config) {
            controller->run(controller->updateWatermark(config), "moving the watermark");
        };
    }
    if (wiring.maskEdit) {
        in.onMaskChanged = [controller](const LocalMask& mask) {
            controller->run(controller->updateAdjust(controller->adjust().upsertMask(mask)), "editing a mask");
        };
    }
    return in;
}

} // namespace quilra
