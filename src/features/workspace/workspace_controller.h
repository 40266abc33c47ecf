#pragma once

#include "data/exif_reader.h"
#include "data/exporter.h"
#include "data/file_access.h"
#include "data/settings_store.h"
#include "data/watermark_store.h"
#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_field.h"
#include "domain/histogram_data.h"
#include "domain/overlay_config.h"
#include "domain/photo_item.h"
#include "domain/watermark_config.h"
#include "features/workspace/workspace_workers.h"
#include "platform/async/timer_seam.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace quilra {

// The one model of the editing workspace: the open photos, the current photo and what is
// decoded from it, the edit settings shared by every photo, the watermark library listing,
// and the busy flag with the status and error texts. UI thread only; every state change the
// screens must see ends with `changed()`.
class WorkspaceController : public QObject {
    Q_OBJECT

public:
    using PhotoList = std::vector<std::shared_ptr<PhotoItem>>;

    static constexpr int thumbnailMaxEdge = 960;
    static constexpr int previewMaxEdge = 1600;
    static constexpr int histogramMaxEdge = 480;
    static constexpr std::chrono::milliseconds pixelPreviewDelay{220};
    static constexpr std::chrono::milliseconds histogramDelay{180};
    static constexpr std::chrono::milliseconds adjustSaveDelay{450};

    // Reads the edit settings and the export folder from `settings` and starts reading the
    // watermark library.
    explicit WorkspaceController(SettingsStore settings, WorkspaceWorkers workers = WorkspaceWorkers::production(),
                                 TimerFactory& timers = TimerFactory::system(), QObject* parent = nullptr);
    ~WorkspaceController() override;

    const OverlayConfig& overlay() const { return _overlay; }
    const WatermarkConfig& watermark() const { return _watermark; }
    const QList<WatermarkLibraryEntry>& watermarkLibrary() const { return _watermarkLibrary; }
    const CropConfig& crop() const { return _crop; }
    const AdjustConfig& adjust() const { return _adjust; }
    const std::optional<QString>& destinationDir() const { return _destinationDir; }
    const PhotoList& photos() const { return _photos; }
    int index() const { return _index; }
    // The photo at the clamped index; null without photos.
    std::shared_ptr<PhotoItem> current() const;
    // What the preview canvas shows: the display image itself or an adjusted preview. A null
    // image is none.
    const QImage& previewImage() const { return _previewImage; }
    const QImage& baseImage() const { return _baseImage; }
    const QImage& watermarkImage() const { return _watermarkImage; }
    double watermarkAspect() const { return _watermarkAspect; }
    // Set when the current photo could not be read or decoded for display: the error text
    // "Could not show <name>: <error>". The canvas then shows the photo's placeholder.
    const std::optional<QString>& showFailure() const { return _showFailure; }
    const std::optional<QByteArray>& thumbBytes() const { return _thumbBytes; }
    const std::optional<HistogramData>& currentHistogram() const { return _currentHistogram; }
    // True while any opening or export runs. It refuses no call.
    bool busy() const { return _busyCount > 0; }
    const std::optional<QString>& status() const { return _status; }
    const std::optional<QString>& error() const { return _error; }
    int exportDone() const { return _exportDone; }
    int exportTotal() const { return _exportTotal; }
    std::int64_t pixelGeneration() const { return _pixelGeneration; }
    std::int64_t histogramGeneration() const { return _histogramGeneration; }

    // Opening photos and choosing the current one.
    QCoro::Task<> openPaths(QStringList paths, int startIndex);
    QCoro::Task<> addDropped(QStringList paths);
    QCoro::Task<> pickFolder();
    QCoro::Task<> pickPhotos();
    QCoro::Task<> selectPhoto(int i);

    // Edit settings.
    QCoro::Task<> updateAdjust(AdjustConfig config);
    QCoro::Task<> updateCrop(CropConfig config);
    QCoro::Task<> updateOverlay(OverlayConfig config);
    void toggleField(ExifField field, bool on);
    void setCurrentNotes(const QString& text);
    // The canvas shape of the preview image under the crop; none without a preview image.
    std::optional<QSizeF> previewOutputSize() const;
    QCoro::Task<> updateWatermark(WatermarkConfig config);
    void snapWatermark(WatermarkSnap corner);

    // The logo and the watermark library.
    QCoro::Task<> initAssets();
    QCoro::Task<> useBundledWatermark();
    QCoro::Task<> clearWatermark();
    QCoro::Task<> selectWatermarkLibrary(std::optional<QString> id);
    QCoro::Task<> pickWatermark(std::optional<QString> name = std::nullopt);
    QCoro::Task<> renameWatermarkLibrary(QString id, QString name);
    QCoro::Task<> deleteWatermarkLibrary(QString id);

    // Export.
    QCoro::Task<> exportCurrent();
    QCoro::Task<> exportAll();
    QCoro::Task<> pickDestination();

    // The one way screens start an operation they do not await. A failure becomes the error
    // text and notifies once (failures ending together notify together), so the widgets
    // re-sync with the real state: "Could not save settings: <error>" for a settings write,
    // otherwise "<what>: <error>", so `what` reads like "Could not rename the logo".
    // Operations with a text of their own (opening, export, adding a logo) set it themselves.
    void run(QCoro::Task<> task, const char* what) { _startUnawaited(std::move(task), what); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _addPaths(QStringList paths, bool replace, int startIndex = 0);
    QCoro::Task<> _addPathsSteps(QStringList paths, bool replace, int startIndex, std::int64_t listGeneration);
    QCoro::Task<> _addPicked(QList<PickedFile> files);
    QCoro::Task<> _addPickedSteps(QList<PickedFile> files, std::int64_t listGeneration);
    void _trimMemoryWindow();
    QCoro::Task<> _decodeCurrent();
    void _schedulePixelPreview();
    QCoro::Task<> _refreshPixelPreview();
    void _scheduleHistogram();
    QCoro::Task<> _refreshHistogram();
    void _scheduleAdjustSave();
    // The photo files of a folder; a listing failure becomes the error text and gives none.
    QCoro::Task<std::optional<QStringList>> _listFolder(QString folder);
    void _reportOpenFailure(std::exception_ptr failure);

    QCoro::Task<> _initWatermarkLibrary();
    QCoro::Task<> _reloadWatermarkImage();
    // Makes `config` the watermark, stores it and decodes its logo.
    QCoro::Task<> _chooseLogo(WatermarkConfig config);
    // Replaces the listing by the store's; false when the controller went away meanwhile.
    QCoro::Task<bool> _relistWatermarkLibrary(std::shared_ptr<WatermarkStore> store);
    QCoro::Task<> _exportPhotos(PhotoList photos);
    QCoro::Task<> _exportSteps(PhotoList photos);

    // Cancels `timer` and starts it anew; `action` runs when it fires, unless the controller is gone.
    void _restartTimer(OneShotTimer& timer, std::chrono::milliseconds delay, void (*action)(WorkspaceController&));
    // Makes every display image, adjusted preview and histogram under way stale.
    void _invalidateCurrentWork();
    void _releaseDisplayImages();
    // Runs an operation nobody awaits; its failure becomes the error text.
    void _startUnawaited(QCoro::Task<> task, const char* what);
    // Hands a changed setting to the store: its copy holds it at once and the file write
    // follows in the background, so callers notify without waiting for the disk. A failed
    // write becomes the error text and keeps the change.
    void _persist(QCoro::Task<> saving);

    SettingsStore _settings;
    const ExifReader _exifReader;
    const FileAccess _fileAccess;
    const Exporter _exporter;
    // Shared with the operations under way, which keep it alive until they end.
    std::shared_ptr<WatermarkStore> _watermarkStore = std::make_shared<WatermarkStore>();
    WorkspaceWorkers _workers;

    OverlayConfig _overlay;
    WatermarkConfig _watermark;
    QList<WatermarkLibraryEntry> _watermarkLibrary;
    CropConfig _crop;
    AdjustConfig _adjust;
    std::optional<QString> _destinationDir;
    PhotoList _photos;
    int _index = 0;
    QImage _previewImage;
    QImage _baseImage;
    QImage _watermarkImage;
    double _watermarkAspect = 1.0;
    std::optional<QByteArray> _thumbBytes;
    std::optional<HistogramData> _currentHistogram;
    std::optional<QString> _showFailure;
    int _busyCount = 0;
    std::optional<QString> _status;
    std::optional<QString> _error;
    int _exportDone = 0;
    int _exportTotal = 0;
    std::unique_ptr<OneShotTimer> _pixelTimer;
    std::unique_ptr<OneShotTimer> _adjustSaveTimer;
    std::unique_ptr<OneShotTimer> _histogramTimer;
    std::int64_t _pixelGeneration = 0;
    std::int64_t _histogramGeneration = 0;
    // Advanced by every decode of the current photo and by every replacing open.
    std::int64_t _decodeGeneration = 0;
    // Advanced by every replacing open: openings started before it stop touching the list.
    std::int64_t _listGeneration = 0;
    // Advanced by every logo reload and clear: only the latest reload keeps its logo.
    std::int64_t _watermarkGeneration = 0;
    // Operations started by `run` so far, and the last whose failure has been notified: a
    // notify covers every failure of a call started before it.
    std::int64_t _runCalls = 0;
    std::int64_t _runFailuresNotified = 0;
};

} // namespace quilra
