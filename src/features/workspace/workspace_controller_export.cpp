// Exporting photos and choosing the export folder.

#include "features/workspace/workspace_controller.h"

#include "platform/failure_text.h"
#include "platform/desktop/file_chooser.h"

#include <QPointer>

namespace quilra {

// Exports only the current photo, and does nothing when there is no current photo.
QCoro::Task<> WorkspaceController::exportCurrent()
{
    if (const std::shared_ptr<PhotoItem> photo = current())
        co_await _exportPhotos({photo});
}

// With no photos it returns at once, so the busy count and the status are left as they are.
QCoro::Task<> WorkspaceController::exportAll()
{
    if (!_photos.empty())
        co_await _exportPhotos(PhotoList(_photos));
}

QCoro::Task<> WorkspaceController::pickDestination()
{
    // The folder dialog is awaited, and the controller may be destroyed meanwhile. The QPointer
    // tells that case apart, and a cancelled dialog (an empty optional) also leaves the
    // destination unchanged.
    QPointer<WorkspaceController> self(this);
    auto choosing = FileChooser::current().chooseFolder();
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!self || !folder)
        co_return;
    // The new folder is used by the next export at once; saving it to settings goes through
    // _persist.
    _destinationDir = *folder;
    _persist(_settings.saveDestinationDir(*folder));
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::_exportPhotos(PhotoList photos)
{
    QPointer<WorkspaceController> self(this);
    // The busy count, progress counters and status are set and announced before the first await,
    // so the UI shows the export starting right away.
    ++_busyCount;
    _error.reset();
    _exportDone = 0;
    _exportTotal = int(photos.size());
    _status = QStringLiteral("Exporting…");
    Q_EMIT changed();

    // Any exception from the steps is caught here, so the busy count is always lowered and the
    // failure becomes the error text instead of leaving the coroutine.
    std::exception_ptr failure;
    try {
        co_await _exportSteps(std::move(photos));
    } catch (...) {
        failure = std::current_exception();
    }
    // After the controller is gone no member may be touched, so the busy count is not lowered.
    if (!self)
        co_return;
    if (failure)
        _error = QStringLiteral("Export failed: ") + failureText(failure);
    // Reached both after success and after a failure, so every increment above is matched.
    --_busyCount;
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::_exportSteps(PhotoList photos)
{
    QPointer<WorkspaceController> self(this);
    for (const std::shared_ptr<PhotoItem>& photo : photos) {
        // Each photo goes through read, compose and write in turn. After every await the
        // controller may have been destroyed, and then the loop stops without touching members.
        auto reading = photo->readBytes();
        QByteArray bytes = co_await std::move(reading);
        if (!self)
            co_return;

        // The settings and the logo of this moment; the logo is a shared copy, so a reload
        // meanwhile cannot take it from the composition.
        ComposeRequest request{
            .adjust = _adjust,
            .overlay = _overlay,
            .crop = _crop,
            .exif = photo->exif,
            .notes = photo->notes.isEmpty() ? _overlay.notes : photo->notes,
            .bytes = std::move(bytes),
            .watermarkImage = _watermarkImage,
            .watermark = _watermark,
        };
        auto composing = _workers.composeJpeg(std::move(request));
        QByteArray jpeg = co_await std::move(composing);
        if (!self)
            co_return;

        // The awaited result is the written file's path; only its last '/' section appears in the
        // status.
        auto writing = _exporter.writeJpeg(_destinationDir, std::move(jpeg), photo->name, photo->path);
        const QString written = co_await std::move(writing);
        if (!self)
            co_return;

        // Drops the cached bytes of a photo that is not current and has a path, while the current
        // photo keeps its bytes.
        if (photo != current() && photo->hasPath())
            photo->bytes.reset();
        ++_exportDone;
        // One pass over the placeholders: a "%1" in the file name stays as it is.
        _status = QStringLiteral("Saved %1 (%2/%3)")
                      .arg(written.section(QLatin1Char('/'), -1), QString::number(_exportDone),
                           QString::number(_exportTotal));
        Q_EMIT changed();
    }
    // Only reached when every photo was written. After a failure the status keeps the last "Saved
    // …" text and the error is set instead. Example: three photos gives "Exported 3 photos".
    _status = _exportTotal == 1 ? QStringLiteral("Exported 1 photo")
                                : QStringLiteral("Exported %1 photos").arg(_exportTotal);
}

} // namespace quilra
