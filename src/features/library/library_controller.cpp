/*
 * Holds the library's state (open folder, listing, filter, sort, selection, saved places and
 * folder tree) and turns user actions into coroutines that list folders on a worker, save settings
 * and emit `changed` after each visible step. Every coroutine keeps a QPointer to the controller
 * and checks it after each await, because the controller may be destroyed while it waits. Two
 * counters keep overlapping work apart: `_latestOpen` lets only the newest open update state, and
 * `_generation` stops any EXIF pass whose listing or sort is out of date. The EXIF pass adds dates
 * and GPS to entries so the date and place sorts can use them, recomputing the visible list as it
 * goes.
 */
#include "features/library/library_controller.h"

#include "data/exif_reader.h"
#include "data/media_access.h"
#include "platform/async/detach.h"
#include "platform/async/worker_pool.h"
#include "platform/desktop/file_chooser.h"
#include "platform/failure_text.h"

#include <QPointer>

#include <system_error>

namespace quilra {

namespace {

const QString openAFolder = QStringLiteral("Open a folder to browse");

QString plural(qsizetype n, const char* word)
{
    // Only a count of exactly one takes the bare word: plural(1, "folder") gives "folder", while
    // counts of 0 or 2 give "folders".
    return QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<ExifData> readWithSharedReader(QString path)
{
    // One reader, made on first use, serves every read the controller starts.
    static const ExifReader reader;
    QCoro::Task<ExifData> reading = reader.readFile(std::move(path));
    co_return co_await std::move(reading);
}

} // namespace

LibraryController::LibraryController(SettingsStore store, QObject* parent)
    : QObject(parent)
    , _store(std::move(store))
    , _readExif(&readWithSharedReader)
    , _listFolder(&LibraryController::listOnWorker)
{
}

void LibraryController::setExifSource(ExifReadFn source)
{
    _readExif = std::move(source);
}

void LibraryController::setFolderLister(FolderLister lister)
{
    _listFolder = std::move(lister);
}

QCoro::Task<std::optional<LibraryListing>> LibraryController::listOnWorker(QString path)
{
    auto job = [path] { return listLibraryFolder(path); };
    QCoro::Task<std::optional<LibraryListing>> listing = runOnWorker(std::move(job));
    co_return co_await std::move(listing);
}

void LibraryController::run(QCoro::Task<> task, const char* what)
{
    // The task is detached, so its exceptions are caught here rather than lost. The error text
    // prefers the settings-save wording, otherwise the prefix and the failure: "Could not open
    // folder" and a failure text X become "Could not open folder: X". The QPointer check means
    // nothing is written once the controller is gone.
    auto guarded = [](QPointer<LibraryController> self, QCoro::Task<> task, QString what) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self) {
            self->_error = settingsSaveFailureText(failure).value_or(what + QStringLiteral(": ") + failureText(failure));
            self->_notify();
        }
    };
    detach(guarded(QPointer<LibraryController>(this), std::move(task), QString::fromUtf8(what)), what);
}

void LibraryController::_notify()
{
    Q_EMIT changed();
}

// ---- start-up and places ----

QCoro::Task<> LibraryController::init()
{
    QPointer<LibraryController> self(this);
    // Stored places that no longer exist on disk are dropped before the library shows them.
    const QStringList stored = _store.libraryPlaces();
    QCoro::Task<QStringList> pruning = _prunePlaces(stored);
    QStringList kept = co_await std::move(pruning);
    if (!self)
        co_return;
    // The pruned list is saved only when pruning removed something; a failed save is ignored and
    // the pruned list is still used.
    if (kept.size() != stored.size()) {
        try {
            QCoro::Task<> saving = _store.saveLibraryPlaces(kept);
            co_await std::move(saving);
        } catch (const std::exception&) {
            // The store's copy holds the pruned list all the same; the next save writes it.
        }
        if (!self)
            co_return;
    }
    _places = kept;
    _placesLoaded = true;
    // A settings file that could not be used was set aside: the banner says so once.
    if (const std::optional<QString> note = _store.loadNote())
        _error = *note;
    _notify();

    // The last folder is tested for existence on a worker; when there is none, or it has gone, the
    // status asks the user to open a folder, and otherwise it is reopened without being added to
    // the places again.
    const std::optional<QString> last = _store.libraryLastPath();
    bool exists = false;
    if (last) {
        auto test = [path = *last] { return folderExists(path); };
        QCoro::Task<bool> testing = runOnWorker(std::move(test));
        exists = co_await std::move(testing);
        if (!self)
            co_return;
    }
    if (!exists) {
        _status = openAFolder;
        _notify();
        co_return;
    }
    QCoro::Task<> opening = openPath(*last, false);
    co_await std::move(opening);
}

QCoro::Task<QStringList> LibraryController::_prunePlaces(QStringList stored)
{
    // Runs on a worker, testing each stored place in turn and keeping the survivors in their
    // stored order.
    auto prune = [stored] {
        QStringList kept;
        for (const QString& place : stored) {
            if (folderExists(place))
                kept.append(place);
        }
        return kept;
    };
    QCoro::Task<QStringList> pruning = runOnWorker(std::move(prune));
    co_return co_await std::move(pruning);
}

QCoro::Task<> LibraryController::_rememberPlace(QString path)
{
    // Moves the path to the end as the most recent place, with no duplicates: opening B with
    // places [A, B, C] gives [A, C, B]. The oldest places are then dropped until at most maxPlaces
    // remain.
    _places.removeAll(path);
    _places.append(path);
    while (_places.size() > maxPlaces)
        _places.removeFirst();
    QCoro::Task<> saving = _store.saveLibraryPlaces(QStringList(_places));
    co_await std::move(saving);
}

QCoro::Task<> LibraryController::removePlace(QString path)
{
    QPointer<LibraryController> self(this);
    // The place leaves the in-memory list and the tree even when saving fails. A failure is
    // rethrown before _notify, so `run` reports it and notifies once.
    _places.removeAll(path);
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = _store.saveLibraryPlaces(QStringList(_places));
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _treeChildren.remove(path);
    _expanded.remove(path);
    // A failed write is notified by whoever reports it, once.
    if (failure)
        std::rethrow_exception(failure);
    _notify();
}

// ---- opening a folder ----

QCoro::Task<> LibraryController::openPath(QString path, bool remember)
{
    QPointer<LibraryController> self(this);
    // Each open takes a new number; together with the `_generation` bump this ends any EXIF pass
    // still reading the previous listing.
    const std::int64_t open = ++_latestOpen;
    _error.reset();
    _busy = true;
    _status = QStringLiteral("Opening…");
    ++_generation;
    _readingExif = false;
    _enriched.clear();
    _notify();

    QCoro::Task<> opening = _openListed(std::move(path), remember, open);
    co_await std::move(opening);
    // An open that a later one overtook leaves `busy` to the latest.
    if (!self || open != _latestOpen)
        co_return;
    _busy = false;
    _notify();
}

QCoro::Task<> LibraryController::_openListed(QString path, bool remember, std::int64_t open)
{
    QPointer<LibraryController> self(this);
    // Checked after every await: a destroyed controller or a newer open means this open must not
    // touch state.
    auto superseded = [&] { return !self || open != _latestOpen; };
    const QString absolute = normalizedFolderPath(path);

    std::optional<LibraryListing> listing;
    try {
        QCoro::Task<std::optional<LibraryListing>> listingTask = _listFolder(absolute);
        listing = co_await std::move(listingTask);
    } catch (const std::exception& e) {
        if (!superseded())
            _failOpen(QString::fromUtf8(e.what()), _isAccessDenied(e));
        co_return;
    } catch (...) {
        if (!superseded())
            _failOpen(failureText(std::current_exception()), false);
        co_return;
    }
    if (superseded())
        co_return;
    // A folder the lister cannot find leaves the old listing in place; openPath clears `busy` and
    // notifies afterwards.
    if (!listing) {
        _error = QStringLiteral("Folder not found");
        _status.reset();
        co_return;
    }

    // A new listing ends whatever pass still reads the old one.
    ++_generation;
    _readingExif = false;
    _enriched.clear();
    _currentPath = absolute;
    _folders = std::move(listing->folders);
    _images = std::move(listing->images);
    // A filter the new folder has no files for falls back to `all`, so the grid is never emptied
    // by a leftover filter.
    if (!GalleryView::availableFilters(_images).contains(_fileFilter))
        _fileFilter = GalleryFileFilter::all;
    _selection.clear();
    _recomputeImages();
    // The listing's folders become this path's tree children, so expanding it in the tree needs no
    // second listing.
    _treeChildren.insert(absolute, _folders);
    _needsMediaAccess = false;

    // Saving the last path, remembering the place, expanding the tree and only then starting the
    // EXIF pass; any failure here keeps the new listing on screen and only sets the error.
    try {
        QCoro::Task<> saving = _store.saveLibraryLastPath(absolute);
        co_await std::move(saving);
        if (superseded())
            co_return;
        if (remember) {
            QCoro::Task<> remembering = _rememberPlace(absolute);
            co_await std::move(remembering);
            if (superseded())
                co_return;
        }
        QCoro::Task<> expanding = _expandAncestorsFor(absolute);
        co_await std::move(expanding);
        if (superseded())
            co_return;
        _startEnrichMeta();
    } catch (const std::exception& e) {
        if (!superseded())
            _failOpen(QString::fromUtf8(e.what()), _isAccessDenied(e));
    } catch (...) {
        if (!superseded())
            _failOpen(failureText(std::current_exception()), false);
    }
}

void LibraryController::_failOpen(const QString& description, bool accessDenied)
{
    if (accessDenied) {
        _needsMediaAccess = false;
        _error = QStringLiteral("This folder can't be read (permission denied). Check its permissions, or use Open "
                                "folder to pick another folder.");
    } else {
        _error = QStringLiteral("Could not open folder: ") + description;
    }
    // With a folder open, the status returns to its counts; otherwise it asks the user to open a
    // folder.
    if (_currentPath)
        _updateStatus();
    else
        _status = openAFolder;
}

bool LibraryController::_isAccessDenied(const std::exception& error)
{
    // The error code is tested first; when it is not a system_error, or the code does not match,
    // the message text is searched for the usual permission wordings.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code code = system->code();
        if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
            return true;
    }
    const QString text = QString::fromUtf8(error.what()).toLower();
    return text.contains(QLatin1String("operation not permitted")) || text.contains(QLatin1String("errno = 1"))
        || text.contains(QLatin1String("permission denied"));
}

QCoro::Task<> LibraryController::refresh()
{
    if (!_currentPath)
        co_return;
    QCoro::Task<> opening = openPath(*_currentPath, false);
    co_await std::move(opening);
}

QCoro::Task<> LibraryController::goUp()
{
    if (!canGoUp())
        co_return;
    QCoro::Task<> opening = openPath(parentFolderPath(*_currentPath), false);
    co_await std::move(opening);
}

QCoro::Task<> LibraryController::pickAndOpenFolder()
{
    QPointer<LibraryController> self(this);
    QCoro::Task<bool> asking = MediaAccess::ensure();
    const bool granted = co_await std::move(asking);
    if (!self)
        co_return;
    // A denied media permission sets the access flag and the error and opens nothing; a cancelled
    // chooser returns quietly, and a chosen folder is opened and remembered.
    if (!granted) {
        _needsMediaAccess = true;
        _error = QStringLiteral(
            "Photos access is required to browse folders like DCIM. Tap Allow access below, or enable it in Settings.");
        _status = openAFolder;
        _notify();
        co_return;
    }
    _needsMediaAccess = false;
    QCoro::Task<std::optional<QString>> choosing = FileChooser::current().chooseFolder();
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    QCoro::Task<> opening = openPath(*chosen, true);
    co_await std::move(opening);
}

QCoro::Task<> LibraryController::requestMediaAccessAndOpenDefault()
{
    QPointer<LibraryController> self(this);
    QCoro::Task<bool> asking = MediaAccess::ensure();
    const bool granted = co_await std::move(asking);
    if (!self)
        co_return;
    // When access is still denied the error is set after the first notify, hence the second. A
    // granted request clears the error and opens the platform's default library folder,
    // remembering it as a place.
    _needsMediaAccess = !granted;
    _notify();
    if (!granted) {
        _error = QStringLiteral("Photos access is still off. You can enable it in system Settings.");
        _notify();
        co_return;
    }
    _error.reset();
    QCoro::Task<std::optional<QString>> finding = MediaAccess::androidDefaultLibraryPath();
    const std::optional<QString> folder = co_await std::move(finding);
    if (!self)
        co_return;
    if (!folder) {
        _status = openAFolder;
        _notify();
        co_return;
    }
    QCoro::Task<> opening = openPath(*folder, true);
    co_await std::move(opening);
}

// ---- folder tree ----

QCoro::Task<QList<GalleryEntry>> LibraryController::_listSubfolders(QString path)
{
    auto job = [path] { return listSubfolderEntries(path); };
    QCoro::Task<QList<GalleryEntry>> listing = runOnWorker(std::move(job));
    co_return co_await std::move(listing);
}

QCoro::Task<> LibraryController::ensureTreeChildren(QString path)
{
    // A path already listed or being listed is skipped, so overlapping expansions list it once.
    if (_treeChildren.contains(path) || _loadingNodes.contains(path))
        co_return;
    QPointer<LibraryController> self(this);
    _loadingNodes.insert(path);
    _notify();
    QList<GalleryEntry> children;
    try {
        QCoro::Task<QList<GalleryEntry>> listing = _listSubfolders(path);
        children = co_await std::move(listing);
    } catch (const std::exception&) {
        // A folder the tree cannot list shows no subfolders.
    }
    if (!self)
        co_return;
    // An open that finished meanwhile may already have filled this node with its own listing,
    // which is kept. A failed listing stores an empty list, so this method does not try that path
    // again.
    if (!_treeChildren.contains(path))
        _treeChildren.insert(path, children);
    _loadingNodes.remove(path);
    _notify();
}

QCoro::Task<> LibraryController::toggleTreeExpanded(QString path)
{
    // A path that was expanded collapses; one that was not expands and has its children listed if
    // needed.
    if (_expanded.remove(path)) {
        _notify();
        co_return;
    }
    _expanded.insert(path);
    _notify();
    QCoro::Task<> loading = ensureTreeChildren(std::move(path));
    co_await std::move(loading);
}

QCoro::Task<> LibraryController::_expandAncestorsFor(QString path)
{
    QPointer<LibraryController> self(this);
    const QString target = normalizedFolderPath(path);
    QString root = target;
    // The tree root is the first saved place containing the target, or the target itself. With
    // place /p and target /p/a/b the chain becomes [/p, /p/a, /p/a/b], each expanded and listed in
    // order. The walk also stops at the file system's top, where a folder is its own parent.
    for (const QString& place : _places) {
        const QString normalized = normalizedFolderPath(place);
        if (isSameOrInside(target, normalized)) {
            root = normalized;
            break;
        }
    }
    QStringList chain;
    QString current = target;
    for (;;) {
        chain.prepend(current);
        if (current == root)
            break;
        const QString parent = parentFolderPath(current);
        if (parent == current || !isSameOrInside(parent, root))
            break;
        current = parent;
    }
    for (const QString& folder : chain) {
        _expanded.insert(folder);
        QCoro::Task<> loading = ensureTreeChildren(folder);
        co_await std::move(loading);
        if (!self)
            co_return;
    }
}

// ---- listing, order and selection ----

void LibraryController::_recomputeImages()
{
    _visible = GalleryView::apply(_fileFilter, _images, _sortMode);
    // The selection keeps only paths still shown, so a filter change cannot send hidden photos to
    // the editor.
    if (!_selection.isEmpty()) {
        QSet<QString> shown;
        shown.reserve(_visible.size());
        for (const GalleryEntry& e : _visible)
            shown.insert(e.path);
        _selection.removeIf([&shown](const QString& p) { return !shown.contains(p); });
    }
    _updateStatus();
}

void LibraryController::_updateStatus()
{
    if (!_currentPath)
        return;
    const qsizetype folders = _folders.size();
    const qsizetype shown = _visible.size();
    const qsizetype total = _images.size();
    // With 2 folders, a filter on and 5 of 12 photos shown: "2 folders · 5 of 12 photos". The EXIF
    // note is added only for the sorts that need it.
    const QString folderPart = QString::number(folders) + QLatin1Char(' ') + plural(folders, "folder");
    QString photoPart;
    if (_fileFilter == GalleryFileFilter::all)
        photoPart = QString::number(shown) + QLatin1Char(' ') + plural(shown, "photo");
    else
        photoPart = QStringLiteral("%1 of %2 ").arg(shown).arg(total) + plural(total, "photo");
    QString status = folderPart + QStringLiteral(" · ") + photoPart;
    if (_readingExif && (_sortMode == GallerySortMode::date || _sortMode == GallerySortMode::place))
        status += QStringLiteral(" · reading EXIF…");
    _status = status;
}

void LibraryController::setSortMode(GallerySortMode mode)
{
    if (mode == _sortMode)
        return;
    _sortMode = mode;
    _recomputeImages();
    _notify();
    // A sort change may start a new EXIF pass; photos already read are skipped, and for sorts
    // other than date and place the pass returns at once.
    _startEnrichMeta();
}

void LibraryController::setFileFilter(GalleryFileFilter filter)
{
    if (filter == _fileFilter)
        return;
    _fileFilter = filter;
    _recomputeImages();
    _notify();
}

void LibraryController::toggleSelect(const GalleryEntry& entry, bool additive)
{
    // Folders are never selected. An additive click toggles one path; a plain click on the only
    // selected photo clears the selection, and any other plain click replaces it.
    if (entry.kind == GalleryEntryKind::folder)
        return;
    if (additive) {
        if (_selection.contains(entry.path))
            _selection.removeAll(entry.path);
        else
            _selection.append(entry.path);
    } else if (_selection.size() == 1 && _selection.first() == entry.path) {
        _selection.clear();
    } else {
        _selection = QStringList{entry.path};
    }
    _notify();
}

void LibraryController::selectOnly(const GalleryEntry& entry)
{
    if (entry.kind == GalleryEntryKind::folder)
        return;
    _selection = QStringList{entry.path};
    _notify();
}

QStringList LibraryController::pathsForEditor(const std::optional<QString>& preferred) const
{
    QStringList paths;
    if (_selection.isEmpty()) {
        for (const GalleryEntry& e : _visible)
            paths.append(e.path);
    } else {
        paths = _selection;
    }
    if (preferred) {
        // The preferred photo moves to the front only when it is present and not already first;
        // indexOf returning -1 or 0 leaves the order unchanged.
        const qsizetype at = paths.indexOf(*preferred);
        if (at > 0)
            paths.move(at, 0);
    }
    return paths;
}

int LibraryController::startIndexForPaths(const QStringList& paths, const std::optional<QString>& preferred)
{
    if (!preferred)
        return 0;
    // A preferred path missing from the list gives index 0, since max turns indexOf's -1 into 0.
    return int(std::max<qsizetype>(0, paths.indexOf(*preferred)));
}

QCoro::Task<> LibraryController::setLastOpenWithApp(QString appName)
{
    QCoro::Task<> saving = _store.saveLastOpenWithApp(std::move(appName));
    co_await std::move(saving);
}

QList<GalleryFileFilter> LibraryController::availableFilters() const
{
    return GalleryView::availableFilters(_images);
}

bool LibraryController::canGoUp() const
{
    // At the file system's top a folder is its own parent, so Back is disabled there.
    return _currentPath && parentFolderPath(*_currentPath) != *_currentPath;
}

QStringList LibraryController::breadcrumbs() const
{
    if (!_currentPath)
        return {};
    return folderBreadcrumbs(*_currentPath);
}

std::optional<QString> LibraryController::lastOpenWithApp() const
{
    return _store.lastOpenWithApp();
}

// ---- EXIF pass ----

void LibraryController::_startEnrichMeta()
{
    QCoro::Task<> pass = _maybeEnrichMeta();
    detach(std::move(pass), "library EXIF pass");
}

QCoro::Task<> LibraryController::_maybeEnrichMeta()
{
    // Only the date and place sorts need EXIF. Taking a new generation makes any earlier pass stop
    // at its next check.
    if (_sortMode != GallerySortMode::date && _sortMode != GallerySortMode::place)
        co_return;
    QPointer<LibraryController> self(this);
    const std::int64_t mine = ++_generation;
    auto current = [&] { return self && _generation == mine; };
    _readingExif = true;
    _updateStatus();
    _notify();

    try {
        // The list size is read again on each step rather than fixed before the loop, and photos
        // already in `_enriched` are skipped, so a restarted pass reads only photos not yet read.
        for (qsizetype i = 0;; ++i) {
            if (!current())
                co_return;
            if (i >= _images.size())
                break;
            const GalleryEntry entry = _images[i];
            if (_enriched.contains(entry.path))
                continue;
            std::optional<ExifData> data;
            try {
                QCoro::Task<ExifData> reading = _readExif(entry.path);
                data = co_await std::move(reading);
            } catch (const std::exception&) {
                // An unreadable photo keeps its entry; it counts as read.
            }
            if (!current())
                co_return;
            // The path test keeps a read from landing on another photo's place in the list.
            if (data && i < _images.size() && _images[i].path == entry.path)
                _images[i] = entry.enriched(GalleryView::parseExifDateMs(data->dateTime), data->gps);
            _enriched.insert(entry.path);
            // The grid and status refresh at indices 0, 6, 12 and so on, and after the last photo,
            // rather than after every read.
            if (i % 6 == 0 || i == _images.size() - 1) {
                _recomputeImages();
                _notify();
            }
        }
    } catch (...) {
        // Ends the pass as below.
    }
    // A pass that ended normally, or by an error, clears the reading note and recomputes once
    // more, unless a newer pass has taken over.
    if (!current())
        co_return;
    _readingExif = false;
    _recomputeImages();
    _notify();
}

} // namespace quilra
