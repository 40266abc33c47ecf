/*
 * Keeps the user's watermark logos in "<app support>/watermarks/library", each stored under its
 * entry's generated id, with a JSON index beside them. Each public operation enters a
 * one-at-a-time queue, holding a Turn that releases it at scope end, and then loads lazily. The
 * lazy load reads the index and moves any legacy single-file watermarks from the root folder into
 * the library. Changes update the in-memory entries first and then rewrite the whole index
 * atomically. File work runs on worker threads, while entries and queue state are touched only
 * between awaits.
 */
#include "data/watermark_store.h"

#include "data/watermark_index.h"
#include "platform/async/worker_pool.h"
#include "platform/desktop/standard_dirs.h"
#include "platform/fs/dir_list.h"
#include "platform/fs/file_read.h"
#include "platform/fs/file_write.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace quilra {

namespace {

// Used for an entry whose name is missing, and as the base of generated names.
const QString defaultName = QStringLiteral("Watermark");
const QString legacyName = QStringLiteral("My watermark");
// Compared with lower-cased file names in the root folder.
const QString legacyPrefix = QStringLiteral("user_watermark");
const QString indexFileName = watermarkIndexFileName();
// This is 16 << 20, or 16,777,216 bytes, and it is passed to readWholeFile as its cap for the
// index.
constexpr std::int64_t indexReadCap = std::int64_t(16) << 20;

const QStringList& logoExtensions()
{
    // Compared with the leading dot included and exact case. Any other extension is stored as
    // ".png", with the bytes copied unchanged.
    static const QStringList exts{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".webp")};
    return exts;
}

// The logo's path when it is a regular file, not a link, directly inside the library folder.
std::optional<QString> logoFileIn(const QString& libraryDir, const QString& fileName)
{
    if (!isPlainFileName(fileName))
        return std::nullopt;
    const QString path = libraryDir + QLatin1Char('/') + fileName;
    struct stat st = {};
    // lstat does not follow links, so a link named in the index is not a regular file here.
    // Together with isPlainFileName, this keeps the path directly inside the library folder.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return path;
}

// Whether one of the logo files holds exactly the bytes of the file at `path`.
bool hasCopyIn(const QString& libraryDir, const QStringList& logoFileNames, const QString& path)
{
    // If the source has no size, there is no copy.
    const std::optional<std::int64_t> size = regularFileSize(path);
    if (!size)
        return false;
    std::optional<QByteArray> bytes;
    for (const QString& fileName : logoFileNames) {
        const std::optional<QString> logo = logoFileIn(libraryDir, fileName);
        if (!logo || regularFileSize(*logo) != size)
            continue;
        // The source is read only once, at the first logo of the same size. With logos of 10, 20
        // and 20 bytes and a 20-byte source, the first logo is skipped on its size and the source
        // is read once.
        if (!bytes)
            bytes = readWholeFile(path);
        if (readWholeFile(*logo) == *bytes)
            return true;
    }
    return false;
}

QString newId()
{
    // The milliseconds since the epoch, then an underscore and a random 32-bit number in hex. The
    // same string is used as the logo's file stem.
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') +
           QString::number(QRandomGenerator::system()->generate(), 16);
}

std::int64_t readMs(const Json& json, std::string_view key)
{
    const Json* v = json_read::find(json, key);
    // A missing key reads as 0.
    if (!v)
        return 0;
    constexpr auto maxMs = std::numeric_limits<std::int64_t>::max();
    constexpr auto minMs = std::numeric_limits<std::int64_t>::min();
    if (v->is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), maxMs));
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number_float()) {
        // Truncated toward zero, so 1.9 becomes 1 and -1.9 becomes -1. The bound is 2^63, the
        // double nearest the int64 maximum. Converting a value at or past it would overflow, so
        // such values are clamped instead.
        const double d = std::trunc(v->get<double>());
        if (d >= 9.2233720368547758e18)
            return maxMs;
        if (d <= -9.2233720368547758e18)
            return minMs;
        return static_cast<std::int64_t>(d);
    }
    // Strings, booleans and any other non-number throw.
    throw JsonTypeError(key, "a number", *v);
}

} // namespace

Json WatermarkLibraryEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = toJsonText(id);
    json["name"] = toJsonText(name);
    json["fileName"] = toJsonText(fileName);
    json["createdAtMs"] = createdAtMs;
    return json;
}

WatermarkLibraryEntry WatermarkLibraryEntry::fromJson(const Json& json)
{
    WatermarkLibraryEntry entry;
    entry.id = json_read::text(json, "id", QString());
    // Only the name gets a default. An empty id or file name makes parseWatermarkIndex drop the
    // entry.
    entry.name = json_read::text(json, "name", defaultName);
    entry.fileName = json_read::text(json, "fileName", QString());
    entry.createdAtMs = readMs(json, "createdAtMs");
    return entry;
}

WatermarkLibraryFullError::WatermarkLibraryFullError()
    : StateError(QStringLiteral("Watermark library is full (12 max)"))
{
}

// ---- queue of operations ----

bool WatermarkStore::_Queue::Awaiter::await_ready()
{
    // An idle queue is claimed here and the caller goes on without suspending. These are plain
    // fields with no lock, so entering and leaving must happen on one thread.
    if (queue._busy)
        return false;
    queue._busy = true;
    return true;
}

void WatermarkStore::_Queue::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    // Waiters are queued in arrival order.
    queue._waiting.push_back(waiter);
}

WatermarkStore::_Queue::Turn::~Turn()
{
    if (_queue)
        _queue->leave();
}

void WatermarkStore::_Queue::leave()
{
    // When someone is waiting, _busy stays true and the turn passes straight to them. An enter()
    // that comes before the deferred resume therefore queues behind that waiter.
    if (_waiting.empty()) {
        _busy = false;
        return;
    }
    // The next operation keeps the queue busy and starts from the event loop, not from
    // inside the one that is finishing.
    const std::coroutine_handle<> next = _waiting.front();
    _waiting.pop_front();
    // This needs a running event loop on this thread. Without one, the waiter is never resumed.
    QTimer::singleShot(0, [next] { next.resume(); });
}

// ---- store ----

WatermarkStore::WatermarkStore()
    : _rootDir(QDir::cleanPath(QDir(StandardDirs::current().appSupportDir()).absoluteFilePath(QStringLiteral("watermarks"))))
    , _libraryDir(_rootDir + QStringLiteral("/library"))
{
}

QCoro::Task<QList<WatermarkLibraryEntry>> WatermarkStore::list()
{
    // The turn is held until the coroutine ends. The load and the copy therefore run with no other
    // operation in between.
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    // A copy: this QCoro moves from a non-const lvalue given to co_return.
    co_return QList<WatermarkLibraryEntry>(_entries);
}

QCoro::Task<WatermarkLibraryEntry> WatermarkStore::addFromFile(QString sourcePath, std::optional<QString> name)
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    // Internal steps call the underscore methods and never the public ones. A public method would
    // wait on the queue this call is already holding, and the queue would never be released.
    co_return co_await _addFromFile(std::move(sourcePath), std::move(name));
}

QCoro::Task<WatermarkLibraryEntry> WatermarkStore::addFromBytes(QByteArray bytes, QString extension, QString name)
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    co_return co_await _addFromBytes(std::move(bytes), std::move(extension), std::move(name));
}

QCoro::Task<> WatermarkStore::rename(QString id, QString name)
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    const QString trimmed = name.trimmed();
    // A blank name changes nothing and saves nothing. A name that is kept applies to every entry
    // with this id, and the index is saved even if no entry matched.
    if (trimmed.isEmpty())
        co_return;
    for (WatermarkLibraryEntry& entry : _entries) {
        if (entry.id == id)
            entry.name = trimmed;
    }
    co_await _saveIndex();
}

QCoro::Task<> WatermarkStore::delete_(QString id)
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    // This pointer points into _entries, so the file name is copied into the lambda before the
    // list changes.
    const WatermarkLibraryEntry* first = _find(id);
    if (!first)
        co_return;
    auto removeLogo = [dir = _libraryDir, fileName = first->fileName] {
        // Whatever is not our own regular file (a link, a folder) stays untouched.
        if (const std::optional<QString> path = logoFileIn(dir, fileName))
            removeFile(*path);
    };
    // The logo is removed before the entries. If the removal throws, the entries and the index
    // stay as they were.
    co_await runOnWorker(std::move(removeLogo));
    _entries.removeIf([&](const WatermarkLibraryEntry& entry) { return entry.id == id; });
    co_await _saveIndex();
}

QCoro::Task<std::optional<QString>> WatermarkStore::resolvePath(QString id)
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
    // The bundled watermark has no library file.
    if (id == QLatin1String(bundledId))
        co_return std::nullopt;
    const WatermarkLibraryEntry* entry = _find(id);
    if (!entry || entry->fileName.isEmpty())
        co_return std::nullopt;
    // The file is checked again at the time of the call, so a logo removed from the disk gives
    // none.
    auto check = [dir = _libraryDir, fileName = entry->fileName] { return logoFileIn(dir, fileName); };
    co_return co_await runOnWorker(std::move(check));
}

QCoro::Task<> WatermarkStore::ensureLoaded()
{
    const auto turn = co_await _queue.enter();
    co_await _ensureLoaded();
}

QCoro::Task<> WatermarkStore::_ensureLoaded()
{
    if (_loaded)
        co_return;
    co_await _loadIndex();
    co_await _migrateLegacySingleFile();
    // This is set only after both steps have finished. If either step throws, the next operation
    // loads again.
    _loaded = true;
}

QCoro::Task<> WatermarkStore::_loadIndex()
{
    try {
        auto readIndex = [path = _libraryDir + QLatin1Char('/') + indexFileName] {
            // A missing index means an empty library and is not an error.
            if (!QFileInfo::exists(path))
                return std::optional<QList<WatermarkLibraryEntry>>(QList<WatermarkLibraryEntry>{});
            return parseWatermarkIndex(readWholeFile(path, indexReadCap), maxEntries);
        };
        const std::optional<QList<WatermarkLibraryEntry>> read = co_await runOnWorker(std::move(readIndex));
        // A document with no list of entries leaves _entries as it was.
        if (read)
            _entries = *read;
    } catch (const std::exception&) {
        // A damaged index gives an empty library; the file stays until the next save.
        _entries.clear();
    }
}

QCoro::Task<> WatermarkStore::_migrateLegacySingleFile()
{
    QStringList legacy;
    try {
        auto listRoot = [root = _rootDir] { return listRegularFileNames(root); };
        const QStringList names = co_await runOnWorker(std::move(listRoot));
        for (const QString& name : names) {
            // The prefix is lower-case, so "User_Watermark.png" matches.
            if (name.toLower().startsWith(legacyPrefix))
                legacy << name;
        }
    } catch (const std::exception&) {
        co_return;
    }
    // Sorted so that the files are handled, and their entries appended, in name order.
    std::sort(legacy.begin(), legacy.end());
    for (const QString& name : legacy) {
        const QString path = _rootDir + QLatin1Char('/') + name;
        // A file is removed only once its own copy is in the library; one that could not be
        // added (a full library, say) stays for the next start. One whose copy is there
        // already (its removal failed at an earlier start) is not added again.
        try {
            // The list is rebuilt for each file, so a logo added in the previous round counts. A
            // second identical legacy file is then found as a copy and only removed.
            QStringList logoFiles;
            for (const WatermarkLibraryEntry& entry : std::as_const(_entries))
                logoFiles << entry.fileName;
            auto findCopy = [path, dir = _libraryDir, logoFiles] { return hasCopyIn(dir, logoFiles, path); };
            const bool migrated = co_await runOnWorker(std::move(findCopy));
            if (!migrated)
                co_await _addFromFile(path, legacyName);
        } catch (const std::exception&) {
            // A file that could not be checked or added is left where it is.
            continue;
        }
        try {
            auto removeLegacy = [path] { removeFile(path); };
            co_await runOnWorker(std::move(removeLegacy));
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<> WatermarkStore::_saveIndex()
{
    Json entries = Json::array();
    for (const WatermarkLibraryEntry& entry : std::as_const(_entries))
        entries.push_back(entry.toJson());
    Json doc = Json::object();
    doc["entries"] = std::move(entries);
    // The whole index is rewritten from the in-memory entries on every save.
    const std::string text = doc.dump();
    auto write = [dir = _libraryDir, bytes = QByteArray::fromStdString(text)] {
        // The library folder may not exist yet when the index is first saved.
        makeFolder(dir);
        writeFileAtomically(dir + QLatin1Char('/') + indexFileName, bytes);
    };
    co_await runOnWorker(std::move(write));
}

QCoro::Task<WatermarkLibraryEntry> WatermarkStore::_addFromFile(QString sourcePath, std::optional<QString> name)
{
    // The room check comes before any file is written. A full library throws
    // WatermarkLibraryFullError.
    _requireRoom();
    const QFileInfo source(sourcePath);
    // The suffix is lower-cased, so "Logo.PNG" keeps ".png", while "logo.gif" is stored as ".png"
    // with its bytes unchanged.
    const QString suffix = QLatin1Char('.') + source.suffix().toLower();
    const QString extension = logoExtensions().contains(suffix) ? suffix : QStringLiteral(".png");
    const QString id = newId();
    const QString fileName = id + extension;
    auto copy = [sourcePath, dir = _libraryDir, fileName] {
        // A read or write error ends the task with that error, before any entry is added.
        const QByteArray bytes = readWholeFile(sourcePath);
        makeFolder(dir);
        writeFileAtomically(dir + QLatin1Char('/') + fileName, bytes);
    };
    co_await runOnWorker(std::move(copy));
    const QString given = name ? name->trimmed() : QString();
    // The default name comes from the complete base name, so "my.logo.png" gives "my.logo".
    QString entryName = given.isEmpty() ? _defaultName(source.completeBaseName()) : given;
    co_return co_await _append(id, fileName, std::move(entryName));
}

QCoro::Task<WatermarkLibraryEntry> WatermarkStore::_addFromBytes(QByteArray bytes, QString extension, QString name)
{
    _requireRoom();
    // No case folding or dot is added here. "PNG" and ".PNG" are both stored as ".png".
    const QString kept = logoExtensions().contains(extension) ? extension : QStringLiteral(".png");
    const QString id = newId();
    const QString fileName = id + kept;
    auto write = [bytes, dir = _libraryDir, fileName] {
        makeFolder(dir);
        writeFileAtomically(dir + QLatin1Char('/') + fileName, bytes);
    };
    co_await runOnWorker(std::move(write));
    const QString given = name.trimmed();
    QString entryName = given.isEmpty() ? _defaultName(QString()) : given;
    co_return co_await _append(id, fileName, std::move(entryName));
}

QCoro::Task<WatermarkLibraryEntry> WatermarkStore::_append(QString id, QString fileName, QString name)
{
    // The entry is appended in memory first, so the saved index includes it.
    WatermarkLibraryEntry entry{std::move(id), std::move(name), std::move(fileName), QDateTime::currentMSecsSinceEpoch()};
    _entries.append(entry);
    co_await _saveIndex();
    co_return entry;
}

void WatermarkStore::_requireRoom() const
{
    // Counts the entries in memory, so it applies to legacy migration too.
    if (_entries.size() >= maxEntries)
        throw WatermarkLibraryFullError();
}

QString WatermarkStore::_defaultName(const QString& baseName) const
{
    const QString base = baseName.isEmpty() ? defaultName : baseName;
    const bool taken = std::any_of(_entries.begin(), _entries.end(), [&](const auto& entry) { return entry.name == base; });
    // With 3 entries, one of them already named "Watermark", the new name is "Watermark 4".
    return taken ? base + QLatin1Char(' ') + QString::number(_entries.size() + 1) : base;
}

const WatermarkLibraryEntry* WatermarkStore::_find(const QString& id) const
{
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& entry) { return entry.id == id; });
    // The pointer is valid only until _entries next changes.
    return it == _entries.end() ? nullptr : &*it;
}

} // namespace quilra
