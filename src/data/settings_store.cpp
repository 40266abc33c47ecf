#include "data/settings_store.h"

#include "platform/fs/file_publish.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace quilra {

namespace {

constexpr const char* adjustKey = "adjust_config";
constexpr const char* cropKey = "crop_config";
constexpr const char* overlayKey = "overlay_config";
constexpr const char* watermarkKey = "watermark_config";
constexpr const char* destinationKey = "destination_dir";
constexpr const char* lastPathKey = "library_last_path";
constexpr const char* lastAppKey = "open_with_last_app";
constexpr const char* placesKey = "library_places";

QString prefixed(const QString& key)
{
    return QLatin1String(SettingsStore::keyPrefix) + QLatin1Char('/') + key;
}

// The record's compact JSON text.
template<typename Record>
QString jsonText(const Record& config)
{
    return QString::fromStdString(config.toJson().dump());
}

bool isText(const QVariant& v)
{
    return v.metaType().id() == QMetaType::QString;
}

} // namespace

namespace {

// The changes one write carries: a value, or none to remove the key.
using Changes = QList<std::pair<QString, std::optional<QVariant>>>;

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

std::function<void(const QString&)>& writerHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& readerHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

std::function<void(const QString&)> hookOf(std::function<void(const QString&)>& (*which)())
{
    std::lock_guard lock(hookMutex());
    return which();
}

// Settings files set aside next to the file at most ("<file>.bad" to "<file>.bad.1000").
constexpr int maxSetAside = 1000;

// One thread, so that writes of the file never overlap.
QThreadPool& writerPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// `dangling`: a link to a missing file that cannot be made where the link ends.
enum class FileKind { missing, regular, folder, other, dangling };

// Where a chain of links from `file` ends, followed one link at a time as a write through
// them goes; empty for a chain that does not end.
QString linkEnd(const QString& file)
{
    QFileInfo info(file);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QString() : info.filePath();
}

// Whether a file can be made at `path`: its folder is there and can be written.
bool canMake(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st {};
    return !path.isEmpty() && ::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && ::access(folder.constData(), W_OK | X_OK) == 0;
}

// What is at `file`, told without opening it: every open of the settings file is preceded by
// this check, since opening a FIFO or a device can block for ever. A link counts as what is
// at its end: a link to a missing file as missing where that file can be made (a write goes
// through the link, which stays), else as dangling; a loop of links as other.
FileKind fileKind(const QString& file, qint64* size = nullptr)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return FileKind::missing;
    if (S_ISLNK(st.st_mode) && ::stat(name.constData(), &st) != 0) {
        if (errno == ELOOP)
            return FileKind::other;
        return canMake(linkEnd(file)) ? FileKind::missing : FileKind::dangling;
    }
    if (size)
        *size = qint64(st.st_size);
    if (S_ISDIR(st.st_mode))
        return FileKind::folder;
    return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

QString aboutFile(const QString& file, const QString& what)
{
    return QStringLiteral("the settings file ") + file + QLatin1Char(' ') + what;
}

QString aboutDangling(const QString& file)
{
    return aboutFile(file, QStringLiteral("links to %1, which is missing and cannot be made").arg(linkEnd(file)));
}

// Applies `changes` to the file; the error's description when the write failed. Runs on the
// writer thread, or on the UI thread when pending values are flushed.
std::optional<QString> writeChanges(const QString& file, const Changes& changes)
{
    try {
        if (const std::function<void(const QString&)> hook = hookOf(&writerHook))
            hook(file);
        // Writing reads the file first: never a FIFO or a device, which could block for ever.
        const FileKind kind = fileKind(file);
        if (kind == FileKind::dangling)
            return aboutDangling(file);
        if (kind != FileKind::missing && kind != FileKind::regular)
            return aboutFile(file, QStringLiteral("is not a regular file"));
        QSettings settings(file, QSettings::IniFormat);
        for (const auto& [key, value] : changes) {
            if (value)
                settings.setValue(prefixed(key), *value);
            else
                settings.remove(prefixed(key));
        }
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return aboutFile(file, QStringLiteral("could not be written"));
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// The loaded preferences: the file, the in-memory copy of its values under the prefix, and
// the background writer that carries changed values to the file.
class SettingsStore::Handle : public std::enable_shared_from_this<Handle> {
public:
    // The callers of one write: they resume once it has finished.
    struct Batch {
        bool done = false;
        std::optional<QString> error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct BatchAwaiter {
        std::shared_ptr<Batch> batch;
        bool await_ready() const noexcept { return batch->done; }
        void await_suspend(std::coroutine_handle<> waiter) { batch->waiters.push_back(waiter); }
        void await_resume() const
        {
            if (batch->error)
                throw SettingsError(batch->error->toStdString());
        }
    };

    static std::shared_ptr<Handle> read(const QString& file)
    {
        auto handle = std::make_shared<Handle>(file);
        // Without the file the copy runs on the defaults in memory and writes nothing, so that
        // what cannot be read is never overwritten.
        auto inMemory = [&handle](const QString& reason) {
            handle->_persistent = false;
            handle->_setProblem({SettingsProblem::Kind::read, reason});
            return handle;
        };
        qint64 size = 0;
        const FileKind kind = fileKind(file, &size);
        if (kind == FileKind::folder)
            return inMemory(aboutFile(file, QStringLiteral("is a folder")));
        if (kind == FileKind::dangling)
            return inMemory(aboutDangling(file));
        if (kind == FileKind::other || (kind == FileKind::regular && size > maxFileBytes)) {
            const QString why = kind == FileKind::other ? QStringLiteral("is not a regular file")
                                                        : QStringLiteral("is larger than 1 MiB");
            const std::optional<QString> aside = setAside(file);
            if (!aside)
                return inMemory(aboutFile(file, why + QStringLiteral(" and could not be set aside")));
            handle->note = QStringLiteral("The settings file %1; it was set aside as %2 and the default settings are used.")
                               .arg(why, *aside);
            return handle;
        }
        if (kind == FileKind::missing)
            return handle;
        try {
            if (const std::function<void(const QString&)> hook = hookOf(&readerHook))
                hook(file);
        } catch (const std::exception& e) {
            return inMemory(QString::fromUtf8(e.what()));
        }
        // QSettings reads what it can open and says nothing of why it could not.
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly))
            return inMemory(aboutFile(file, QStringLiteral("could not be read (%1)").arg(probe.errorString())));
        probe.close();
        QSettings settings(file, QSettings::IniFormat);
        if (settings.status() == QSettings::AccessError)
            return inMemory(aboutFile(file, QStringLiteral("could not be read")));
        settings.beginGroup(QLatin1String(keyPrefix));
        for (const QString& key : settings.childKeys())
            handle->values.insert(key, settings.value(key));
        return handle;
    }

    explicit Handle(QString path) : file(std::move(path))
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, &_context, [this] { flush(); });
    }

    // Once the application has ended nothing is written: the last copy of a store may go in
    // the process's teardown, when the settings machinery is gone.
    ~Handle()
    {
        if (!_closed)
            flush();
    }

    // Changes the copy at once; the batch completes when a write holding the change ends.
    std::shared_ptr<Batch> set(const QString& key, std::optional<QVariant> value)
    {
        if (value)
            values.insert(key, *value);
        else
            values.remove(key);
        if (!_writes()) {
            auto done = std::make_shared<Batch>();
            done->done = true;
            return done;
        }
        _pending.insert(key);
        if (!_next)
            _next = std::make_shared<Batch>();
        std::shared_ptr<Batch> batch = _next;
        if (!_running)
            _startWrite();
        return batch;
    }

    void flush()
    {
        // Resuming the callers may release the last other owner of this copy (a save whose
        // coroutine held it); none in the destructor.
        const std::shared_ptr<Handle> keep = weak_from_this().lock();
        _resume(_writeAll());
    }

    void close()
    {
        const std::shared_ptr<Handle> keep = weak_from_this().lock();
        // The callers resume once the copy is closed, so that one that saves again only
        // changes the copy.
        const Ended ended = _writeAll();
        _closed = true;
        _problemListener = nullptr;
        _resume(ended);
    }

    bool persistent() const { return _persistent; }
    const std::optional<SettingsProblem>& problem() const { return _problem; }

    void setProblemListener(std::function<void(const SettingsProblem&)> listener)
    {
        _problemListener = std::move(listener);
        _tellProblem();
    }

    const QString file;
    QHash<QString, QVariant> values;
    std::optional<QString> note;

private:
    // Renames `file` to the first free name of "<file>.bad", "<file>.bad.2", …: an older one
    // is the user's too and stays. The name it got; none when it could not be renamed.
    static std::optional<QString> setAside(const QString& file)
    {
        const QByteArray from = QFile::encodeName(file);
        for (int n = 1; n <= maxSetAside; ++n) {
            const QString bad = file + QStringLiteral(".bad") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
            const QByteArray to = QFile::encodeName(bad);
            if (publishCalls().renameNoReplace(from.constData(), to.constData()) == 0)
                return bad;
            if (errno == EEXIST)
                continue;
            // A file system that cannot rename without replacing: the name is looked at first.
            if (errno != EINVAL)
                return std::nullopt;
            try {
                if (entryExists(bad))
                    continue;
            } catch (const FileSystemError&) {
                return std::nullopt;
            }
            return ::rename(from.constData(), to.constData()) == 0 ? std::optional<QString>(bad) : std::nullopt;
        }
        return std::nullopt;
    }

    bool _writes() const { return _persistent && !_closed; }

    void _setProblem(SettingsProblem problem)
    {
        if (_problem)
            return;
        _problem = std::move(problem);
        _tellProblem();
    }

    void _tellProblem()
    {
        if (!_problem || _problemTold || !_problemListener)
            return;
        _problemTold = true;
        // The listener may replace itself.
        const std::function<void(const SettingsProblem&)> listener = _problemListener;
        listener(*_problem);
    }

    // The values of a failed write stay pending, to go with the next one.
    void _failed(const Changes& changes, const QString& error)
    {
        _repend(changes);
        _setProblem({SettingsProblem::Kind::write, error});
    }

    Changes _takePending()
    {
        Changes changes;
        for (const QString& key : std::as_const(_pending)) {
            const auto it = values.constFind(key);
            changes.append({key, it == values.cend() ? std::nullopt : std::optional<QVariant>(*it)});
        }
        _pending.clear();
        return changes;
    }

    // Keys whose write failed go again with the next write, unless set again meanwhile
    // (then they are pending already).
    void _repend(const Changes& changes)
    {
        for (const auto& change : changes)
            _pending.insert(change.first);
    }

    void _startWrite()
    {
        _running = std::exchange(_next, nullptr);
        _runningChanges = _takePending();
        const std::uint64_t write = ++_writeCount;
        _runningFuture = QtConcurrent::run(&writerPool(), [file = file, changes = _runningChanges] {
            return writeChanges(file, changes);
        });
        // The watcher answers from the event loop, also for a write that is over already, so a
        // setter never completes inside another setter's call.
        auto* watcher = new QFutureWatcher<std::optional<QString>>(&_context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &_context, [this, watcher, write] {
            watcher->deleteLater();
            // Resuming the callers may release the last other owner of this copy.
            const std::shared_ptr<Handle> keep = shared_from_this();
            // A flush may have finished this write already.
            if (!_running || _writeCount != write)
                return;
            Ended ended;
            _finishWrite(ended, watcher->result(), /*startNext=*/true);
            _resume(ended);
        });
        watcher->setFuture(_runningFuture);
    }

    // Batches whose write has ended, their callers not resumed yet.
    using Ended = std::vector<std::shared_ptr<Batch>>;

    // Writes every pending value now, waiting for a write under way.
    Ended _writeAll()
    {
        Ended ended;
        if (!QCoreApplication::instance())
            return ended;
        if (_running) {
            _runningFuture.waitForFinished();
            _finishWrite(ended, _runningFuture.result(), /*startNext=*/false);
        }
        if (_pending.isEmpty() && !_next)
            return ended;
        const Changes changes = _takePending();
        std::shared_ptr<Batch> batch = std::exchange(_next, nullptr);
        const std::optional<QString> error = writeChanges(file, changes);
        if (error)
            _failed(changes, *error);
        if (batch)
            _end(ended, std::move(batch), error);
        return ended;
    }

    void _finishWrite(Ended& ended, std::optional<QString> error, bool startNext)
    {
        std::shared_ptr<Batch> batch = std::exchange(_running, nullptr);
        const Changes changes = std::exchange(_runningChanges, {});
        if (error)
            _failed(changes, *error);
        if (startNext && _next)
            _startWrite();
        if (batch)
            _end(ended, std::move(batch), error);
    }

    static void _end(Ended& ended, std::shared_ptr<Batch> batch, const std::optional<QString>& error)
    {
        batch->done = true;
        batch->error = error;
        ended.push_back(std::move(batch));
    }

    // May destroy this handle.
    static void _resume(const Ended& ended)
    {
        for (const std::shared_ptr<Batch>& batch : ended)
            for (std::coroutine_handle<> waiter : std::exchange(batch->waiters, {}))
                waiter.resume();
    }

    QSet<QString> _pending;
    std::shared_ptr<Batch> _next;
    std::shared_ptr<Batch> _running;
    Changes _runningChanges;
    QFuture<std::optional<QString>> _runningFuture;
    std::uint64_t _writeCount = 0;
    bool _persistent = true;
    bool _closed = false;
    std::optional<SettingsProblem> _problem;
    bool _problemTold = false;
    std::function<void(const SettingsProblem&)> _problemListener;
    // Receives the writer's completions on the UI thread; gone with the handle.
    QObject _context;
};

std::optional<QString> settingsSaveFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SettingsError& e) {
        return QStringLiteral("Could not save settings: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return std::nullopt;
    }
}

QString settingsProblemNotice(const SettingsProblem& problem)
{
    if (problem.kind == SettingsProblem::Kind::read)
        return QStringLiteral("Settings can't be read: %1. Using defaults.").arg(problem.reason);
    return QStringLiteral("Settings can't be saved: ") + problem.reason;
}

std::weak_ptr<SettingsStore::Handle>& SettingsStore::_loadedHandle()
{
    static std::weak_ptr<Handle> handle;
    return handle;
}

namespace {

QString& storeFileOverride()
{
    static QString path;
    return path;
}

} // namespace

SettingsStore::SettingsStore(std::shared_ptr<Handle> prefs) : _prefs(std::move(prefs)) {}

QCoro::Task<SettingsStore> SettingsStore::load()
{
    std::shared_ptr<Handle> handle = _loadedHandle().lock();
    if (!handle) {
        handle = Handle::read(storeFile());
        _loadedHandle() = handle;
    }
    co_return SettingsStore(handle);
}

std::optional<QString> SettingsStore::loadNote() const
{
    return _prefs->note;
}

std::optional<SettingsProblem> SettingsStore::problem() const
{
    return _prefs->problem();
}

bool SettingsStore::persistent() const
{
    return _prefs->persistent();
}

void SettingsStore::setProblemListener(std::function<void(const SettingsProblem&)> listener)
{
    _prefs->setProblemListener(std::move(listener));
}

void SettingsStore::flush()
{
    _prefs->flush();
}

void SettingsStore::close()
{
    _prefs->close();
    if (_loadedHandle().lock() == _prefs)
        _loadedHandle().reset();
}

void SettingsStore::setWriterHook(std::function<void(const QString& file)> hook)
{
    std::lock_guard lock(hookMutex());
    writerHook() = std::move(hook);
}

void SettingsStore::setReaderHook(std::function<void(const QString& file)> hook)
{
    std::lock_guard lock(hookMutex());
    readerHook() = std::move(hook);
}

QCoro::Task<> SettingsStore::_store(std::shared_ptr<Handle> prefs, QString key, std::optional<QVariant> value)
{
    // Runs up to the first suspension at once: the copy holds the value when the setter returns.
    const std::shared_ptr<Handle::Batch> batch = prefs->set(key, std::move(value));
    co_await Handle::BatchAwaiter{batch};
}

void SettingsStore::setStoreFile(const QString& iniPath)
{
    storeFileOverride() = iniPath;
    resetHandle();
}

void SettingsStore::resetHandle()
{
    // Stores still held keep the old copy alive, so its pending values are written now.
    if (const std::shared_ptr<Handle> old = std::exchange(_loadedHandle(), {}).lock())
        old->flush();
}

QString SettingsStore::storeFile()
{
    const QString& path = storeFileOverride();
    return path.isEmpty() ? userStoreFile() : path;
}

QString SettingsStore::userStoreFile()
{
    // As Qt names it: the folder, the organisation's folder, the application's name.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("Quilra/Quilra ZQ Studio.ini");
}

template<typename Record>
Record SettingsStore::_record(const char* key) const
{
    const std::optional<QString> text = _text(key);
    if (!text)
        return Record{};
    const Json json = Json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return Record{};
    try {
        return Record::fromJson(json);
    } catch (const std::exception&) {
        return Record{};
    }
}

std::optional<QString> SettingsStore::_text(const char* key) const
{
    const auto it = _prefs->values.constFind(QLatin1String(key));
    if (it == _prefs->values.cend() || !isText(*it))
        return std::nullopt;
    return it->toString();
}

QCoro::Task<> SettingsStore::_storeText(const char* key, const QString& text)
{
    return _store(_prefs, QLatin1String(key), text.isEmpty() ? std::nullopt : std::optional<QVariant>(text));
}

AdjustConfig SettingsStore::adjust() const
{
    return _record<AdjustConfig>(adjustKey);
}

CropConfig SettingsStore::crop() const
{
    return _record<CropConfig>(cropKey);
}

OverlayConfig SettingsStore::overlay() const
{
    return _record<OverlayConfig>(overlayKey);
}

WatermarkConfig SettingsStore::watermark() const
{
    return _record<WatermarkConfig>(watermarkKey);
}

QCoro::Task<> SettingsStore::saveAdjust(AdjustConfig config)
{
    return _store(_prefs, QLatin1String(adjustKey), jsonText(config));
}

QCoro::Task<> SettingsStore::saveCrop(CropConfig config)
{
    return _store(_prefs, QLatin1String(cropKey), jsonText(config));
}

QCoro::Task<> SettingsStore::saveOverlay(OverlayConfig config)
{
    return _store(_prefs, QLatin1String(overlayKey), jsonText(config));
}

QCoro::Task<> SettingsStore::saveWatermark(WatermarkConfig config)
{
    return _store(_prefs, QLatin1String(watermarkKey), jsonText(config));
}

std::optional<QString> SettingsStore::destinationDir() const
{
    return _text(destinationKey);
}

std::optional<QString> SettingsStore::libraryLastPath() const
{
    return _text(lastPathKey);
}

std::optional<QString> SettingsStore::lastOpenWithApp() const
{
    return _text(lastAppKey);
}

QCoro::Task<> SettingsStore::saveDestinationDir(QString path)
{
    return _storeText(destinationKey, path);
}

QCoro::Task<> SettingsStore::saveLibraryLastPath(QString path)
{
    return _storeText(lastPathKey, path);
}

QCoro::Task<> SettingsStore::saveLastOpenWithApp(QString appName)
{
    return _storeText(lastAppKey, appName);
}

QStringList SettingsStore::libraryPlaces() const
{
    const auto it = _prefs->values.constFind(QLatin1String(placesKey));
    if (it == _prefs->values.cend())
        return {};
    // The INI form reads a one-element list back as a text.
    if (isText(*it))
        return {it->toString()};
    if (it->metaType().id() == QMetaType::QStringList)
        return it->toStringList();
    return {};
}

QCoro::Task<> SettingsStore::saveLibraryPlaces(QStringList places)
{
    return _store(_prefs, QLatin1String(placesKey), QVariant(places));
}

} // namespace quilra
