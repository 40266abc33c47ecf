// The edit settings, the logo and the watermark library of the workspace.

#include "features/workspace/workspace_controller.h"

#include "platform/failure_text.h"
#include "overlay/layout_math.h"
#include "overlay/overlay_composer.h"
#include "platform/math/safe_clamp.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quilra {

namespace {

// The library entry a logo path chosen before the library existed belongs to: the first whose
// file name is the path's whole last segment.
const WatermarkLibraryEntry* entryForLegacyPath(const QList<WatermarkLibraryEntry>& entries, const QString& filePath)
{
    // The last segment is the text after the final '/', e.g. "/logos/mark.png" gives "mark.png". A
    // path ending in '/' has an empty last segment and matches nothing.
    const QString lastSegment = filePath.section(QLatin1Char('/'), -1);
    if (lastSegment.isEmpty())
        return nullptr;
    // Entries are searched in listing order, so when two entries share a file name the earlier one
    // is taken.
    for (const WatermarkLibraryEntry& entry : entries) {
        if (entry.fileName == lastSegment)
            return &entry;
    }
    return nullptr;
}

} // namespace

// ---- Edit settings -------------------------------------------------------------------

QCoro::Task<> WorkspaceController::updateAdjust(AdjustConfig config)
{
    // The old settings' need is kept so that a change back to settings without pixel work can drop
    // the adjusted preview.
    const bool neededPixelOps = _adjust.needsPixelOps();
    _adjust = config.clamped();
    Q_EMIT changed();
    // The save and the histogram are scheduled rather than run: each call restarts its timer, so a
    // slider drag writes settings only once it has been still for adjustSaveDelay.
    _scheduleAdjustSave();
    _scheduleHistogram();
    // There are three cases. If pixel work is still needed, the preview is recomputed after
    // pixelPreviewDelay. If it stopped being needed, the base image is shown at once. If neither
    // the old nor the new settings need it, the preview is left as it is.
    if (_adjust.needsPixelOps()) {
        _schedulePixelPreview();
    } else if (neededPixelOps) {
        _pixelTimer->cancel();
        // Advancing the pixel generation makes a preview started before this stop matching the
        // current generation. The timer is cancelled first so no new one starts.
        ++_pixelGeneration;
        _previewImage = _baseImage;
        Q_EMIT changed();
    }
    co_return;
}

QCoro::Task<> WorkspaceController::updateCrop(CropConfig config)
{
    // Each field is brought into range before clampedFree runs. For example, zoom 7 becomes 5 and
    // centerX -0.2 becomes 0.
    _crop = config
                .copyWith({
                    .customWidth = safeClamp(config.customWidth, 1.0, 100.0),
                    .customHeight = safeClamp(config.customHeight, 1.0, 100.0),
                    .centerX = safeClamp(config.centerX, 0.0, 1.0),
                    .centerY = safeClamp(config.centerY, 0.0, 1.0),
                    .zoom = safeClamp(config.zoom, 1.0, 5.0),
                })
                .clampedFree();
    _persist(_settings.saveCrop(_crop));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> WorkspaceController::updateOverlay(OverlayConfig config)
{
    // Unlike adjust and crop, the overlay is stored exactly as the caller gives it.
    _overlay = std::move(config);
    _persist(_settings.saveOverlay(_overlay));
    Q_EMIT changed();
    co_return;
}

void WorkspaceController::toggleField(ExifField field, bool on)
{
    // The new overlay is derived from the current one, so a failing save reports "Could not change
    // the caption fields: <error>".
    _startUnawaited(updateOverlay(_overlay.toggleField(field, on)), "Could not change the caption fields");
}

void WorkspaceController::setCurrentNotes(const QString& text)
{
    // Without photos the text is dropped. Notes live only on the photo item: nothing here saves
    // them to settings.
    const std::shared_ptr<PhotoItem> photo = current();
    if (!photo)
        return;
    photo->notes = text;
    Q_EMIT changed();
}

std::optional<QSizeF> WorkspaceController::previewOutputSize() const
{
    // Without a preview image there is no size. updateWatermark then keeps the placement
    // unclamped, and snapWatermark does nothing.
    if (_previewImage.isNull())
        return std::nullopt;
    return OverlayComposer::outputSize(_previewImage, _crop);
}

QCoro::Task<> WorkspaceController::updateWatermark(WatermarkConfig config)
{
    // Only the placement comes from the caller: a drag or a slider that still holds the
    // settings of before a logo choice must not bring the old logo back.
    config.source = _watermark.source;
    config.filePath = _watermark.filePath;
    config.libraryId = _watermark.libraryId;
    // The placement is clamped to the canvas of the cropped preview, using the logo's aspect
    // ratio.
    if (const std::optional<QSizeF> size = previewOutputSize())
        config = LayoutMath::clampPlacement(config, size->width(), size->height(), _watermarkAspect);
    _watermark = std::move(config);
    _persist(_settings.saveWatermark(_watermark));
    Q_EMIT changed();
    co_return;
}

void WorkspaceController::snapWatermark(WatermarkSnap corner)
{
    const std::optional<QSizeF> size = previewOutputSize();
    if (!size)
        return;
    // The snapped placement goes through updateWatermark, so the logo fields stay as they are and
    // the same clamping and save apply.
    _startUnawaited(
        updateWatermark(LayoutMath::snap(_watermark, corner, size->width(), size->height(), _watermarkAspect)),
        "placing the watermark");
}

// ---- Logo ----------------------------------------------------------------------------

QCoro::Task<> WorkspaceController::initAssets()
{
    // Only the chosen logo is decoded here; the library listing is not read.
    co_await _reloadWatermarkImage();
}

QCoro::Task<> WorkspaceController::_reloadWatermarkImage()
{
    // The guard tells the coroutine after each await whether the controller was destroyed
    // meanwhile.
    QPointer<WorkspaceController> self(this);
    // Reloads may overlap: only the latest one keeps what it decoded.
    const std::int64_t generation = ++_watermarkGeneration;
    _watermarkImage = QImage();
    if (_watermark.source == WatermarkSource::none)
        co_return;
    // The decode works on a copy, so later changes to _watermark during the await do not affect
    // it.
    const WatermarkConfig config = _watermark;
    std::optional<QImage> logo;
    // A failing decode is swallowed: the logo stays empty and no error text is set.
    try {
        auto decoding = _workers.decodeWatermark(config);
        logo = co_await std::move(decoding);
    } catch (...) {
        logo.reset();
    }
    if (!self || _watermarkGeneration != generation)
        co_return;
    // A null image counts as a failure. _watermarkAspect keeps its previous value unless a logo
    // with a positive height arrives; for example, a 400×100 logo gives 4.0.
    if (logo && !logo->isNull()) {
        _watermarkImage = *logo;
        if (logo->height() > 0)
            _watermarkAspect = double(logo->width()) / double(logo->height());
    }
}

QCoro::Task<> WorkspaceController::_initWatermarkLibrary()
{
    // The shared pointer keeps the store alive across the awaits even if the controller is
    // destroyed.
    const std::shared_ptr<WatermarkStore> store = _watermarkStore;
    QPointer<WorkspaceController> self(this);
    try {
        const bool alive = co_await _relistWatermarkLibrary(store);
        if (!alive)
            co_return;
        // A file logo with a path but no library id is linked to the entry with the same file
        // name, and the link is saved. If no entry matches, the config is left unchanged.
        if (_watermark.source == WatermarkSource::file && _watermark.filePath && !_watermark.libraryId) {
            if (const WatermarkLibraryEntry* entry = entryForLegacyPath(_watermarkLibrary, *_watermark.filePath)) {
                _watermark = _watermark.copyWith({.libraryId = entry->id});
                _persist(_settings.saveWatermark(_watermark));
            }
        }
        // The reload runs after the possible link so it decodes the final config. Any failure in
        // this start-up path is swallowed by the catch below.
        co_await _reloadWatermarkImage();
        if (!self)
            co_return;
        Q_EMIT changed();
    } catch (...) {
        // Start-up goes on without the listing; nothing is shown.
    }
}

QCoro::Task<> WorkspaceController::useBundledWatermark()
{
    // The bundled logo has the bundled id and no file path, so an earlier file choice does not
    // linger.
    co_await _chooseLogo(_watermark.copyWith({.source = WatermarkSource::bundled,
                                              .libraryId = QString::fromLatin1(WatermarkStore::bundledId),
                                              .clearFilePath = true}));
}

QCoro::Task<> WorkspaceController::_chooseLogo(WatermarkConfig config)
{
    QPointer<WorkspaceController> self(this);
    // The config is stored and saved first. changed() comes only after the decode, so screens see
    // the new config and its logo together.
    _watermark = std::move(config);
    _persist(_settings.saveWatermark(_watermark));
    co_await _reloadWatermarkImage();
    if (!self)
        co_return;
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::clearWatermark()
{
    // Path and id are cleared. The generation advances so that a reload still in flight cannot
    // bring the old logo back.
    _watermark = _watermark.copyWith({.source = WatermarkSource::none, .clearFilePath = true, .clearLibraryId = true});
    _persist(_settings.saveWatermark(_watermark));
    ++_watermarkGeneration;
    _watermarkImage = QImage();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> WorkspaceController::selectWatermarkLibrary(std::optional<QString> id)
{
    const std::shared_ptr<WatermarkStore> store = _watermarkStore;
    // A missing or empty id clears the logo. The bundled id is handled without asking the store.
    if (!id || id->isEmpty()) {
        co_await clearWatermark();
        co_return;
    }
    if (*id == QLatin1String(WatermarkStore::bundledId)) {
        co_await useBundledWatermark();
        co_return;
    }
    QPointer<WorkspaceController> self(this);
    auto resolving = store->resolvePath(*id);
    const std::optional<QString> path = co_await std::move(resolving);
    // An id the store cannot resolve leaves everything unchanged and sets no error text.
    if (!self || !path)
        co_return;
    co_await _chooseLogo(_watermark.copyWith({.source = WatermarkSource::file, .filePath = *path, .libraryId = *id}));
}

// ---- Watermark library ---------------------------------------------------------------

QCoro::Task<> WorkspaceController::pickWatermark(std::optional<QString> name)
{
    const std::shared_ptr<WatermarkStore> store = _watermarkStore;
    QPointer<WorkspaceController> self(this);
    std::exception_ptr failure;
    try {
        auto picking = _fileAccess.pickWatermark();
        const std::optional<PickedFile> picked = co_await std::move(picking);
        if (!self || !picked)
            co_return;
        std::optional<WatermarkLibraryEntry> added;
        // A picked file arrives either as a path or as bytes. For bytes, the extension and a
        // default name come from the picked name: "mark.logo.svg" gives ".svg" and "mark.logo",
        // while "mark" gives ".png" and "mark".
        if (picked->path && !picked->path->isEmpty()) {
            auto adding = store->addFromFile(*picked->path, name);
            added = co_await std::move(adding);
        } else {
            const QFileInfo info(picked->name);
            const QString suffix = info.suffix();
            const QString extension = suffix.isEmpty() ? QStringLiteral(".png") : QLatin1Char('.') + suffix;
            const QString named = name ? *name : (suffix.isEmpty() ? picked->name : info.completeBaseName());
            auto adding = store->addFromBytes(picked->bytes, extension, named);
            added = co_await std::move(adding);
        }
        if (!self)
            co_return;
        // The listing is reread before the selection, so it already holds the new entry when
        // changed() fires.
        const bool alive = co_await _relistWatermarkLibrary(store);
        if (!alive)
            co_return;
        co_await selectWatermarkLibrary(added->id);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the error text is set, the listing is reread (a failing reread is ignored) and
    // screens are notified once. Nothing is reported if the controller is gone.
    if (failure && self) {
        _error = failureText(failure);
        // An entry whose index write failed is in the store's list all the same.
        try {
            const bool alive = co_await _relistWatermarkLibrary(store);
            if (!alive)
                co_return;
        } catch (...) {
        }
        Q_EMIT changed();
    }
}

QCoro::Task<bool> WorkspaceController::_relistWatermarkLibrary(std::shared_ptr<WatermarkStore> store)
{
    QPointer<WorkspaceController> self(this);
    auto listing = store->list();
    QList<WatermarkLibraryEntry> entries = co_await std::move(listing);
    if (!self)
        co_return false;
    // The whole listing is replaced and no notification is sent; every caller emits changed()
    // itself.
    _watermarkLibrary = std::move(entries);
    co_return true;
}

QCoro::Task<> WorkspaceController::renameWatermarkLibrary(QString id, QString name)
{
    const std::shared_ptr<WatermarkStore> store = _watermarkStore;
    QPointer<WorkspaceController> self(this);
    // A failed index write leaves the change in the store's list: the listing shows that list.
    std::exception_ptr failure;
    try {
        auto renaming = store->rename(std::move(id), std::move(name));
        co_await std::move(renaming);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool alive = co_await _relistWatermarkLibrary(store);
    if (!alive)
        co_return;
    // The listing is reread before the stored failure is rethrown, so the error reaches the caller
    // while the listing still shows the store's state. changed() fires here only on success.
    if (failure)
        std::rethrow_exception(failure);
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::deleteWatermarkLibrary(QString id)
{
    const std::shared_ptr<WatermarkStore> store = _watermarkStore;
    QPointer<WorkspaceController> self(this);
    // Whether the entry was selected is taken before the await, because _watermark may change
    // during it.
    const bool wasSelected = _watermark.libraryId == id;
    std::exception_ptr failure;
    try {
        auto deleting = store->delete_(id);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const bool alive = co_await _relistWatermarkLibrary(store);
    if (!alive)
        co_return;
    // The entry can be gone from the store's list although its index write failed.
    const bool gone = std::none_of(_watermarkLibrary.cbegin(), _watermarkLibrary.cend(),
                                   [&](const WatermarkLibraryEntry& entry) { return entry.id == id; });
    // The logo is cleared only if the selected entry has really left the listing; clearWatermark
    // then notifies. Otherwise only a success notifies here, and a failure is rethrown to the
    // caller.
    if (wasSelected && gone)
        co_await clearWatermark();
    else if (!failure)
        Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quilra
