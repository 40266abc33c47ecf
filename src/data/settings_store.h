#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quilra {

// The preferences file could not be read or written; the description says which file.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The error text of a failed settings write as the user reads it ("Could not save settings:
// <error>"); none when `failure` is not a SettingsError.
std::optional<QString> settingsSaveFailureText(std::exception_ptr failure);

// The application's settings between runs, kept in the user's INI preferences file under
// one group (the store-wide key prefix); callers use the bare keys. The file is read once
// per process into an in-memory copy that every store made by `load` shares: getters answer
// from the copy, setters change it at once and hand the file write to one background
// writer. Values set while a write runs are carried together by the next write. A setter's
// task completes when a write holding its value has finished, and fails when that write
// failed; a value whose write failed stays pending and goes with the next write. Pending
// values are written before the application quits and when the last store of a loaded copy
// goes away. UI thread only.
class SettingsStore {
public:
    // The INI group that holds every key.
    static constexpr const char* keyPrefix = "quilra_zq";
    // A settings file larger than this is not read: it is set aside and the defaults are used.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    // The shared store, reading the preferences file on first use. Only a regular file of at
    // most maxFileBytes is read; anything else in its place is renamed to "<file>.bad" and
    // the defaults are used (see loadNote). Fails with SettingsError when the file cannot be
    // read or set aside; a later load tries again.
    static QCoro::Task<SettingsStore> load();

    // Why the defaults are used although a settings file was there; none when it was read.
    std::optional<QString> loadNote() const;

    // Writes every pending value now, on the calling thread, waiting for a write under way.
    void flush();

    // Test seam: runs on the writer thread before every file write with the file's path; it
    // may block, or throw to fail that write. Empty: none.
    static void setWriterHook(std::function<void(const QString& file)> hook);

    // The INI file that loads use from now on (empty: the user's own file). Forgets the
    // loaded copy, as `resetHandle` does; stores made before keep theirs.
    static void setStoreFile(const QString& iniPath);
    // Writes the pending values of the loaded copy and forgets it, so that the next load
    // reads the file again as a new process would.
    static void resetHandle();
    // The INI file that loads use.
    static QString storeFile();

    // The edit settings; the default record when the key is absent or its text is not the
    // JSON object form of the record.
    AdjustConfig adjust() const;
    CropConfig crop() const;
    OverlayConfig overlay() const;
    WatermarkConfig watermark() const;

    // Each stores the record's compact JSON text. The task fails with SettingsError when the
    // file cannot be written; the in-memory copy holds the new value all the same.
    QCoro::Task<> saveAdjust(AdjustConfig config);
    QCoro::Task<> saveCrop(CropConfig config);
    QCoro::Task<> saveOverlay(OverlayConfig config);
    QCoro::Task<> saveWatermark(WatermarkConfig config);

    std::optional<QString> destinationDir() const;
    std::optional<QString> libraryLastPath() const;
    std::optional<QString> lastOpenWithApp() const;

    // A non-empty text is stored; an empty text removes the key.
    QCoro::Task<> saveDestinationDir(QString path);
    QCoro::Task<> saveLibraryLastPath(QString path);
    QCoro::Task<> saveLastOpenWithApp(QString appName);

    // A copy of the stored list; empty when the key is absent.
    QStringList libraryPlaces() const;
    QCoro::Task<> saveLibraryPlaces(QStringList places);

private:
    class Handle;

    explicit SettingsStore(std::shared_ptr<Handle> prefs);
    // The copy loaded once per process, shared by every store that load gives.
    static std::shared_ptr<Handle>& _loadedHandle();

    std::optional<QString> _text(const char* key) const;
    // Changes the in-memory copy at once (none removes the key) and completes when a file
    // write holding the change has finished.
    static QCoro::Task<> _store(std::shared_ptr<Handle> prefs, QString key, std::optional<QVariant> value);
    QCoro::Task<> _storeText(const char* key, const QString& text);
    template<typename Record>
    Record _record(const char* key) const;

    std::shared_ptr<Handle> _prefs;
};

} // namespace quilra
