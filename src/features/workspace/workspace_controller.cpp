/*
 * Keeps the workspace's photo list and current photo, and drives the asynchronous work around
 * them. That work covers opening by path, by drop, by folder or by picker, decoding the current
 * photo, and delayed adjusted previews, histograms and adjustment saves. After each await, a
 * QPointer check and generation counters decide whether the result still applies. _listGeneration
 * guards the list against a newer replacing open, and the decode, pixel and histogram generations
 * drop stale results. Screens learn of every change through changed() and then read the status,
 * the error and the busy count.
 */
#include "features/workspace/workspace_controller.h"

#include "platform/failure_text.h"
#include "platform/async/detach.h"
#include "platform/desktop/file_chooser.h"
#include "platform/fs/file_read.h"
#include "platform/math/safe_clamp.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <utility>

namespace quilra {

namespace {

// The wording changes above 500 photos and again above 2000.
QString openingStatus(qsizetype n)
{
    if (n == 1)
        return QStringLiteral("Opening 1 photo…");
    if (n <= 500)
        return QStringLiteral("Opening %1 photos…").arg(n);
    if (n <= 2000)
        return QStringLiteral("Opening %1 photos (large selection)…").arg(n);
    return QStringLiteral("Opening %1 photos (very large — keeping only a small decode window in RAM)…").arg(n);
}

// one is used as it is; several must hold %1 for the count.
QString countText(qsizetype n, const char* one, const char* several)
{
    return n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(several).arg(n);
}

QString openFailureText(std::exception_ptr failure)
{
    return QStringLiteral("Could not open photos: ") + failureText(failure);
}

} // namespace

WorkspaceController::WorkspaceController(SettingsStore settings, WorkspaceWorkers workers, TimerFactory& timers,
                                         QObject* parent)
    : QObject(parent),
      _settings(std::move(settings)),
      _workers(std::move(workers)),
      _pixelTimer(timers.createTimer()),
      _adjustSaveTimer(timers.createTimer()),
      _histogramTimer(timers.createTimer())
{
    _overlay = _settings.overlay();
    _watermark = _settings.watermark();
    _crop = _settings.crop();
    _adjust = _settings.adjust();
    _destinationDir = _settings.destinationDir();
    // Started from the event loop, so that listeners connected right after construction
    // hear of the listing even when it is read without waiting.
    QMetaObject::invokeMethod(
        this, [this] { detach(_initWatermarkLibrary(), "reading the watermark library"); }, Qt::QueuedConnection);
}

WorkspaceController::~WorkspaceController()
{
    // Adjustments still waiting for their save go to the store, which writes them at quit.
    if (_adjustSaveTimer->isActive()) {
        // Cancelled first, so the timer's own save cannot run as well.
        _adjustSaveTimer->cancel();
        (void)_settings.saveAdjust(_adjust);
    }
}

std::shared_ptr<PhotoItem> WorkspaceController::current() const
{
    if (_photos.empty())
        return nullptr;
    // The index is clamped into the list; an empty list gives null.
    return _photos[std::size_t(safeClamp(_index, 0, int(_photos.size()) - 1))];
}

// ---- Opening -------------------------------------------------------------------------

QCoro::Task<> WorkspaceController::openPaths(QStringList paths, int startIndex)
{
    // Replaces the list, starting at startIndex.
    co_await _addPaths(std::move(paths), true, startIndex);
}

QCoro::Task<> WorkspaceController::addDropped(QStringList paths)
{
    QPointer<WorkspaceController> self(this);
    QStringList accepted;
    // Folders are listed recursively. Files are kept only when their lower-cased suffix with a dot
    // is in FileAccess::imageExtensions; anything else is skipped. A folder that fails to list
    // ends the whole drop, and _listFolder reports why.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            std::optional<QStringList> inside = co_await _listFolder(path);
            if (!self || !inside)
                co_return;
            accepted += *inside;
        } else if (info.isFile()) {
            const QString suffix = info.suffix().toLower();
            if (!suffix.isEmpty() && FileAccess::imageExtensions.contains(QLatin1Char('.') + suffix))
                accepted << path;
        }
    }
    // Appended after the photos already open; an empty result does nothing.
    co_await _addPaths(std::move(accepted), false);
}

QCoro::Task<> WorkspaceController::pickFolder()
{
    QPointer<WorkspaceController> self(this);
    auto choosing = FileChooser::current().chooseFolder();
    const std::optional<QString> folder = co_await std::move(choosing);
    // A cancelled dialog ends quietly, with no error.
    if (!self || !folder)
        co_return;
    std::optional<QStringList> paths = co_await _listFolder(*folder);
    if (!self || !paths)
        co_return;
    co_await _addPaths(std::move(*paths), false);
}

QCoro::Task<> WorkspaceController::pickPhotos()
{
    QPointer<WorkspaceController> self(this);
    QList<PickedFile> files;
    std::exception_ptr failure;
    // A failure to start the picker and a failed pick both end up as the open error, unless the
    // controller is gone.
    try {
        auto picking = _fileAccess.pickImages();
        files = co_await std::move(picking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _reportOpenFailure(failure);
        co_return;
    }
    co_await _addPicked(std::move(files));
}

// Gives the listed paths, or reports the failure and gives nullopt.
QCoro::Task<std::optional<QStringList>> WorkspaceController::_listFolder(QString folder)
{
    QPointer<WorkspaceController> self(this);
    std::exception_ptr failure;
    try {
        auto listing = FileAccess::listImagePathsRecursive(folder);
        QStringList paths = co_await std::move(listing);
        co_return paths;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _reportOpenFailure(failure);
    co_return std::nullopt;
}

void WorkspaceController::_reportOpenFailure(std::exception_ptr failure)
{
    _error = openFailureText(failure);
    Q_EMIT changed();
}

// Wraps the steps with the busy count, the status and the error. Every path that still has the
// controller lowers the busy count again, whether it succeeded or failed.
QCoro::Task<> WorkspaceController::_addPaths(QStringList paths, bool replace, int startIndex)
{
    if (paths.isEmpty())
        co_return;
    QPointer<WorkspaceController> self(this);
    ++_busyCount;
    _error.reset();
    _status = openingStatus(paths.size());
    Q_EMIT changed();

    // A newer replacing open supersedes this one: from then on it leaves the list alone.
    const std::int64_t listGeneration = replace ? ++_listGeneration : _listGeneration;
    std::exception_ptr failure;
    try {
        co_await _addPathsSteps(std::move(paths), replace, startIndex, listGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Only an open that still owns the list reports its failure.
    if (failure && _listGeneration == listGeneration)
        _error = openFailureText(failure);
    --_busyCount;
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::_addPathsSteps(QStringList paths, bool replace, int startIndex,
                                                  std::int64_t listGeneration)
{
    QPointer<WorkspaceController> self(this);
    auto superseded = [&] { return !self || _listGeneration != listGeneration; };

    // Replacing clears the list, voids all pending work for the old photo and drops its images. It
    // also resets adjustments that are not neutral and saves the reset.
    if (replace) {
        _photos.clear();
        _index = 0;
        _invalidateCurrentWork();
        _releaseDisplayImages();
        if (!_adjust.isNeutral()) {
            _adjust = AdjustConfig{};
            _persist(_settings.saveAdjust(_adjust));
        }
    }

    const int oldCount = int(_photos.size());
    // A file that fails ends the loop; the photos read before it are shown all the same.
    std::exception_ptr failure;
    try {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString path = paths[i];
            // Paths that are not regular files are skipped without an error.
            if (!isRegularFile(path))
                continue;
            auto reading = _exifReader.readFile(path);
            ExifData exif = co_await std::move(reading);
            if (superseded())
                co_return;
            // The last argument is the list's size at this moment, which is the index the photo
            // lands at.
            _photos.push_back(PhotoItem::fromPath(path, std::move(exif), int(_photos.size())));
            // After every fourth file (i = 3, 7, 11, …) a zero-length sleep yields to the event
            // loop.
            if (i % 4 == 3) {
                // Lets the window repaint between files of a long selection.
                auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(pause);
                if (superseded())
                    co_return;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (superseded())
        co_return;

    // With nothing read, a failure goes up to _addPaths as the open error; without one, the status
    // says no photo was readable.
    if (_photos.empty()) {
        if (failure)
            std::rethrow_exception(failure);
        _status = QStringLiteral("No readable photos");
        co_return;
    }
    const int n = int(_photos.size());
    // A replacing open starts at startIndex, an adding one at its first new photo: adding 3 photos
    // to 5 selects index 5.
    _index = safeClamp(replace ? startIndex : oldCount, 0, n - 1);
    _trimMemoryWindow();
    // The decode comes before any failure is rethrown, so the photos read before the failing file
    // show together with the error.
    auto decoding = _decodeCurrent();
    co_await std::move(decoding);
    if (superseded())
        co_return;
    if (failure)
        std::rethrow_exception(failure);
    _status = countText(_photos.size(), "1 photo in editor", "%1 photos in editor");
}

QCoro::Task<> WorkspaceController::_addPicked(QList<PickedFile> files)
{
    if (files.isEmpty())
        co_return;
    QPointer<WorkspaceController> self(this);
    ++_busyCount;
    _error.reset();
    _status = QStringLiteral("Reading EXIF…");
    Q_EMIT changed();

    // Picks never replace the list; they go stale only when a replacing open starts.
    const std::int64_t listGeneration = _listGeneration;
    std::exception_ptr failure;
    try {
        co_await _addPickedSteps(std::move(files), listGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && _listGeneration == listGeneration)
        _error = openFailureText(failure);
    --_busyCount;
    Q_EMIT changed();
}

QCoro::Task<> WorkspaceController::_addPickedSteps(QList<PickedFile> files, std::int64_t listGeneration)
{
    QPointer<WorkspaceController> self(this);
    auto superseded = [&] { return !self || _listGeneration != listGeneration; };

    const int oldCount = int(_photos.size());
    // As when opening by path: a failing file ends the loop, and the current photo shows.
    std::exception_ptr failure;
    try {
        for (PickedFile& file : files) {
            // Files with a path are read from disk. The others are read from their bytes, which
            // then move into the photo and leave the PickedFile empty.
            const bool withPath = file.path && !file.path->isEmpty();
            auto reading = withPath ? _exifReader.readFile(*file.path) : _exifReader.read(file.bytes);
            ExifData exif = co_await std::move(reading);
            if (superseded())
                co_return;
            _photos.push_back(PhotoItem::fromPicked(file.name, withPath ? file.path : std::nullopt,
                                                    std::exchange(file.bytes, {}), std::move(exif),
                                                    int(_photos.size())));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (superseded())
        co_return;
    if (failure && _photos.empty())
        std::rethrow_exception(failure);
    // The first newly picked photo becomes current.
    _index = safeClamp(oldCount, 0, int(_photos.size()) - 1);
    _trimMemoryWindow();
    auto decoding = _decodeCurrent();
    co_await std::move(decoding);
    if (superseded())
        co_return;
    if (failure)
        std::rethrow_exception(failure);
    _status = countText(_photos.size(), "1 photo loaded", "%1 photos loaded");
}

// ---- Current photo -------------------------------------------------------------------

QCoro::Task<> WorkspaceController::selectPhoto(int i)
{
    // An out-of-range index is ignored and emits nothing.
    if (i < 0 || i >= int(_photos.size()))
        co_return;
    QPointer<WorkspaceController> self(this);
    _index = i;
    // Neighbours are trimmed before the decode, so the new current photo's window is what stays in
    // memory.
    _trimMemoryWindow();
    std::exception_ptr failure;
    try {
        co_await _decodeCurrent();
    } catch (...) {
        failure = std::current_exception();
    }
    // The index has changed whatever the decode gave, so the screens hear of it.
    if (self)
        Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

void WorkspaceController::_trimMemoryWindow()
{
    const int n = int(_photos.size());
    if (n == 0)
        return;
    // Bytes are kept for the current photo and one photo each side: at index 5 of 10, photos 4 to
    // 6 keep theirs. Photos without a path always keep theirs.
    const int lo = safeClamp(_index - 1, 0, n - 1);
    const int hi = safeClamp(_index + 1, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        PhotoItem& photo = *_photos[std::size_t(i)];
        if ((i < lo || i > hi) && photo.hasPath())
            photo.bytes.reset();
    }
}

void WorkspaceController::_invalidateCurrentWork()
{
    // Cancels the pending timers and bumps every generation, so any decode, preview or histogram
    // in flight finds itself stale at its next check.
    _pixelTimer->cancel();
    _histogramTimer->cancel();
    ++_pixelGeneration;
    ++_histogramGeneration;
    ++_decodeGeneration;
}

void WorkspaceController::_releaseDisplayImages()
{
    _previewImage = QImage();
    _baseImage = QImage();
    _thumbBytes.reset();
    _currentHistogram.reset();
    _showFailure.reset();
}

QCoro::Task<> WorkspaceController::_decodeCurrent()
{
    QPointer<WorkspaceController> self(this);
    _invalidateCurrentWork();
    const std::int64_t generation = _decodeGeneration;
    // Another photo becomes current: the last one's failure to show no longer applies.
    if (_showFailure && _error == _showFailure)
        _error.reset();
    _releaseDisplayImages();
    const std::shared_ptr<PhotoItem> photo = current();
    if (!photo)
        co_return;
    // A later decode (another photo, or a replaced list) makes this one stale: it then keeps
    // nothing and reports nothing.
    auto stale = [&] { return !self || _decodeGeneration != generation; };

    QByteArray viewable;
    QImage image;
    std::exception_ptr failure;
    try {
        auto reading = photo->readViewableBytes();
        viewable = co_await std::move(reading);
        if (stale())
            co_return;
        auto decoding = _workers.decode(viewable);
        image = co_await std::move(decoding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (stale())
        co_return;
    if (failure) {
        // The canvas shows the photo's placeholder; the text says why.
        _showFailure = QStringLiteral("Could not show ") + photo->name + QStringLiteral(": ") + failureText(failure);
        _error = _showFailure;
        Q_EMIT changed();
        co_return;
    }
    // The decoded image serves as both base and preview until an adjusted preview replaces
    // _previewImage.
    _baseImage = image;
    _previewImage = image;
    Q_EMIT changed();

    // A failed thumbnail is ignored: _thumbBytes stays empty, and the histogram then reads the
    // photo's own bytes.
    try {
        auto making = _workers.thumbnail(viewable, image, thumbnailMaxEdge);
        QByteArray thumb = co_await std::move(making);
        if (stale())
            co_return;
        _thumbBytes = std::move(thumb);
    } catch (...) {
        if (stale())
            co_return;
    }

    _scheduleHistogram();
    // When the adjustments need pixel work, their preview is started at once, without the timer's
    // delay.
    if (_adjust.needsPixelOps())
        co_await _refreshPixelPreview();
}

// ---- Adjusted preview and histogram --------------------------------------------------

void WorkspaceController::_restartTimer(OneShotTimer& timer, std::chrono::milliseconds delay,
                                        void (*action)(WorkspaceController&))
{
    // Cancelling and restarting pushes the action back by the full delay on every call, so a burst
    // of calls runs it once, after the last call. The action is skipped if the controller is gone.
    timer.cancel();
    QPointer<WorkspaceController> self(this);
    timer.start(delay, [self, action] {
        if (self)
            action(*self);
    });
}

void WorkspaceController::_schedulePixelPreview()
{
    _restartTimer(*_pixelTimer, pixelPreviewDelay, [](WorkspaceController& c) {
        detach(c._refreshPixelPreview(), "refreshing the adjusted preview");
    });
}

QCoro::Task<> WorkspaceController::_refreshPixelPreview()
{
    const std::shared_ptr<PhotoItem> photo = current();
    // Does nothing without a decoded base image, a current photo, or adjustments that need pixel
    // work.
    if (_baseImage.isNull() || !photo || !_adjust.needsPixelOps())
        co_return;
    QPointer<WorkspaceController> self(this);
    // Each call takes a new generation, so only the newest refresh can set the preview.
    const std::int64_t generation = ++_pixelGeneration;
    // The adjustments are captured now; later edits start refreshes of their own.
    const Json adjust = _adjust.toJson();
    auto stale = [&] { return !self || _pixelGeneration != generation; };

    std::optional<QByteArray> bytes;
    try {
        auto reading = photo->readViewableBytes();
        bytes = co_await std::move(reading);
    } catch (...) {
    }
    if (stale())
        co_return;
    // After a failed read the thumbnail bytes are used. Only when there is no thumbnail either is
    // the read tried once more, and a second failure gives up quietly.
    if (!bytes)
        bytes = _thumbBytes;
    if (!bytes) {
        try {
            auto reading = photo->readViewableBytes();
            bytes = co_await std::move(reading);
        } catch (...) {
            co_return;
        }
        if (stale())
            co_return;
    }

    try {
        // The worker returns encoded bytes, which are decoded before they replace the preview.
        auto working = _workers.adjustedPreview(*bytes, adjust, previewMaxEdge);
        const QByteArray jpeg = co_await std::move(working);
        if (stale())
            co_return;
        auto decoding = _workers.decode(jpeg);
        QImage image = co_await std::move(decoding);
        if (stale())
            co_return;
        _previewImage = std::move(image);
        Q_EMIT changed();
    } catch (...) {
        // The screen keeps the image it has.
    }
}

void WorkspaceController::_scheduleHistogram()
{
    _restartTimer(*_histogramTimer, histogramDelay, [](WorkspaceController& c) {
        detach(c._refreshHistogram(), "refreshing the histogram");
    });
}

QCoro::Task<> WorkspaceController::_refreshHistogram()
{
    QPointer<WorkspaceController> self(this);
    // Taken before the read, so that a change of photo during a slow read makes this stale.
    const std::int64_t generation = ++_histogramGeneration;
    auto stale = [&] { return !self || _histogramGeneration != generation; };

    // Prefers the thumbnail bytes and reads the photo only without them. With neither, the
    // histogram is cleared and the screens are told.
    std::optional<QByteArray> bytes = _thumbBytes;
    const std::shared_ptr<PhotoItem> photo = current();
    if (!bytes && photo) {
        try {
            auto reading = photo->readViewableBytes();
            bytes = co_await std::move(reading);
        } catch (...) {
        }
        if (stale())
            co_return;
    }
    if (!bytes) {
        _currentHistogram.reset();
        Q_EMIT changed();
        co_return;
    }

    try {
        // Counted on the photo with the current adjustments applied.
        auto counting = _workers.histogram(*bytes, _adjust.toJson(), histogramMaxEdge);
        HistogramData histogram = co_await std::move(counting);
        if (stale())
            co_return;
        _currentHistogram = std::move(histogram);
        Q_EMIT changed();
    } catch (...) {
        // The old histogram stays.
    }
}

void WorkspaceController::_scheduleAdjustSave()
{
    _restartTimer(*_adjustSaveTimer, adjustSaveDelay, [](WorkspaceController& c) {
        // Saves whatever the adjustments are when the delay runs out, not when the save was
        // scheduled.
        c._persist(c._settings.saveAdjust(c._adjust));
    });
}

void WorkspaceController::_startUnawaited(QCoro::Task<> task, const char* what)
{
    // Awaits the task apart from the caller. On failure, the error becomes the settings-save text
    // when settingsSaveFailureText recognises the failure, and otherwise what followed by the
    // failure text.
    auto run = [](QPointer<WorkspaceController> self, QCoro::Task<> task, std::int64_t call,
                  const char* what) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || !self)
            co_return;
        const QString text = settingsSaveFailureText(failure).value_or(QString::fromUtf8(what) + QStringLiteral(": ") +
                                                                       failureText(failure));
        const bool newText = self->_error != text;
        self->_error = text;
        // A burst of calls failing with one write notifies once; another error is always shown.
        if (newText || call > self->_runFailuresNotified) {
            self->_runFailuresNotified = self->_runCalls;
            Q_EMIT self->changed();
        }
    };
    // _runCalls is bumped before the run starts, so each run carries its own number.
    detach(run(QPointer<WorkspaceController>(this), std::move(task), ++_runCalls, what), what);
}

void WorkspaceController::_persist(QCoro::Task<> saving)
{
    // Save failures reach the error text through _startUnawaited; the caller does not wait for the
    // save.
    _startUnawaited(std::move(saving), "Could not save the settings");
}

} // namespace quilra
