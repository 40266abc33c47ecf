/*
 * Holds the helpers shared by the canvases' input sets. sameCanvasInputs compares two sets field
 * by field, comparing images by identity rather than by pixels. fillCanvasInputs fills a set from
 * the controller's current photo and settings and from the view's editing flags. It takes the
 * guide mask and the logo-drag flag from canvasWiring. Both are templates that work with any
 * inputs type having these fields.
 */
#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_tools.h"

#include <QImage>
#include <QString>

#include <optional>

namespace quilra {

// Equal settings and the same images (by identity).
template<typename Inputs>
bool sameCanvasInputs(const Inputs& a, const Inputs& b)
{
    // QImage::cacheKey matches only for the same image data and its shallow copies, so a
    // separately decoded image with the same pixels counts as different.
    return a.image.cacheKey() == b.image.cacheKey() && a.watermarkImage.cacheKey() == b.watermarkImage.cacheKey()
           && a.cropEditing == b.cropEditing && a.maskEditing == b.maskEditing
           && a.logoDragAllowed == b.logoDragAllowed && a.notes == b.notes && a.crop == b.crop
           && a.adjust == b.adjust && a.watermark == b.watermark && a.overlay == b.overlay
           && a.guideMask == b.guideMask && a.exif == b.exif;
}

// Which of the canvas's edits the view state allows, from the settings alone.
struct CanvasWiring {
    bool watermarkDrag = false;
    bool maskEdit = false;
    std::optional<LocalMask> guideMask;
};
CanvasWiring canvasWiring(const AdjustConfig& adjust, const WatermarkConfig& watermark, const WorkspaceViewState& view);

// Fills `in` from the controller's current photo and settings and the view state.
template<typename Inputs>
void fillCanvasInputs(Inputs& in, const WorkspaceController& c, const WorkspaceViewState& view)
{
    const auto photo = c.current();
    in.image = c.previewImage();
    // Without a current photo, the EXIF is empty.
    in.exif = photo ? photo->exif : ExifData();
    in.overlay = c.overlay();
    in.crop = c.crop();
    in.adjust = c.adjust();
    in.watermark = c.watermark();
    // The photo's own notes win; when it has none, or there is no photo, the overlay's notes are
    // used.
    in.notes = photo && !photo->notes.isEmpty() ? photo->notes : c.overlay().notes;
    in.watermarkImage = c.watermarkImage();
    in.cropEditing = view.cropEditing();
    in.maskEditing = view.maskEditing();
    // Computed from in.adjust and in.watermark just copied, so the wiring agrees with the settings
    // the canvas receives.
    const CanvasWiring wiring = canvasWiring(in.adjust, in.watermark, view);
    in.guideMask = wiring.guideMask;
    in.logoDragAllowed = wiring.watermarkDrag;
}


} // namespace quilra
