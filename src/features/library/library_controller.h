#pragma once

#include "data/settings_store.h"
#include "domain/exif_data.h"
#include "domain/library_models.h"
#include "features/library/gallery_view.h"
#include "features/library/library_listing.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace quilra {

// The whole state of the library browser: remembered places, the cached folder tree, the
// listing of the open folder with its filter, order and selection, and the pass that reads
// capture dates and places while the order needs them. Every operation changes the state
// and then emits changed(). UI thread only.
class LibraryController : public QObject {
    Q_OBJECT
public:
    // Reads one photo's EXIF data; errors of reading the file are thrown.
    using ExifReadFn = std::function<QCoro::Task<ExifData>(QString path)>;
    // Lists one folder; none when it does not exist; listing errors are thrown.
    using FolderLister = std::function<QCoro::Task<std::optional<LibraryListing>>(QString path)>;

    static constexpr int maxPlaces = 12;

    explicit LibraryController(SettingsStore store, QObject* parent = nullptr);

    // The EXIF reader and the folder lister in use (by default the shared ExifReader and a
    // listing on the worker pool).
    void setExifSource(ExifReadFn source);
    void setFolderLister(FolderLister lister);
    // The default lister.
    static QCoro::Task<std::optional<LibraryListing>> listOnWorker(QString path);

    QCoro::Task<> init();
    // Never fails: every failure ends in `error`.
    QCoro::Task<> openPath(QString path, bool remember);
    QCoro::Task<> pickAndOpenFolder();
    QCoro::Task<> requestMediaAccessAndOpenDefault();
    QCoro::Task<> refresh();
    QCoro::Task<> goUp();
    QCoro::Task<> ensureTreeChildren(QString path);
    QCoro::Task<> toggleTreeExpanded(QString path);
    QCoro::Task<> removePlace(QString path);
    void setSortMode(GallerySortMode mode);
    void setFileFilter(GalleryFileFilter filter);
    void toggleSelect(const GalleryEntry& entry, bool additive);
    void selectOnly(const GalleryEntry& entry);
    QStringList pathsForEditor(const std::optional<QString>& preferred) const;
    static int startIndexForPaths(const QStringList& paths, const std::optional<QString>& preferred);
    // An empty name removes the stored one.
    QCoro::Task<> setLastOpenWithApp(QString appName);

    const SettingsStore& store() const { return _store; }
    bool placesLoaded() const { return _placesLoaded; }
    bool busy() const { return _busy; }
    bool readingExif() const { return _readingExif; }
    const std::optional<QString>& error() const { return _error; }
    const std::optional<QString>& status() const { return _status; }
    bool needsMediaAccess() const { return _needsMediaAccess; }
    const QStringList& places() const { return _places; }
    const std::optional<QString>& currentPath() const { return _currentPath; }
    const QList<GalleryEntry>& folders() const { return _folders; }
    const QList<GalleryEntry>& images() const { return _images; }
    const QList<GalleryEntry>& visible() const { return _visible; }
    GalleryFileFilter fileFilter() const { return _fileFilter; }
    GallerySortMode sortMode() const { return _sortMode; }
    // The selected paths in the order they were selected.
    const QStringList& selection() const { return _selection; }
    const QMap<QString, QList<GalleryEntry>>& treeChildren() const { return _treeChildren; }
    const QSet<QString>& expanded() const { return _expanded; }
    const QSet<QString>& loadingNodes() const { return _loadingNodes; }
    const QSet<QString>& enriched() const { return _enriched; }
    std::int64_t generation() const { return _generation; }

    QList<GalleryFileFilter> availableFilters() const;
    bool canGoUp() const;
    QStringList breadcrumbs() const;
    std::optional<QString> lastOpenWithApp() const;

    // The one way screens start an operation they do not await: a failure becomes the
    // error text and notifies once, so the widgets re-sync with the real state: "Could not
    // save settings: <error>" for a settings write, otherwise "<what>: <error>", so `what`
    // reads like "Could not open". The state a failed write leaves is what the store holds.
    void run(QCoro::Task<> task, const char* what);

Q_SIGNALS:
    void changed();

private:
    static bool _isAccessDenied(const std::exception& error);
    QCoro::Task<> _openListed(QString path, bool remember, std::int64_t open);
    QCoro::Task<QStringList> _prunePlaces(QStringList stored);
    QCoro::Task<> _rememberPlace(QString path);
    QCoro::Task<> _expandAncestorsFor(QString path);
    static QCoro::Task<QList<GalleryEntry>> _listSubfolders(QString path);
    void _recomputeImages();
    void _updateStatus();
    void _startEnrichMeta();
    QCoro::Task<> _maybeEnrichMeta();
    void _failOpen(const QString& description, bool accessDenied);
    void _notify();

    SettingsStore _store;
    bool _placesLoaded = false;
    bool _busy = false;
    bool _readingExif = false;
    std::optional<QString> _error;
    std::optional<QString> _status;
    bool _needsMediaAccess = false;
    QStringList _places;
    std::optional<QString> _currentPath;
    QList<GalleryEntry> _folders;
    QList<GalleryEntry> _images;
    QList<GalleryEntry> _visible;
    GalleryFileFilter _fileFilter = GalleryFileFilter::all;
    GallerySortMode _sortMode = GallerySortMode::name;
    QStringList _selection;
    QMap<QString, QList<GalleryEntry>> _treeChildren;
    QSet<QString> _expanded;
    QSet<QString> _loadingNodes;
    QSet<QString> _enriched;
    std::int64_t _generation = 0;

    // Counts the opens started; only the latest one applies its listing and clears `busy`.
    std::int64_t _latestOpen = 0;
    ExifReadFn _readExif;
    FolderLister _listFolder;
};

} // namespace quilra
