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

// Why the settings file does not serve: it could not be read (the store then runs in memory
// on the defaults) or a write of it failed (the values stay in memory).
struct SettingsProblem {
    enum class Kind { read, write };
    Kind kind = Kind::read;
    QString reason;
    bool operator==(const SettingsProblem&) const = default;
};

// The brief notice of a problem: "Settings can't be read: <reason>. Using defaults." or
// "Settings can't be saved: <reason>".
QString settingsProblemNotice(const SettingsProblem& problem);

// The application's settings between runs, kept in the user's INI preferences file under
// one group (the store-wide key prefix); callers use the bare keys. The file is read into an
// in-memory copy that every store made by `load` shares while one of them lives: getters
// answer from the copy, setters change it at once and hand the file write to one background
// writer. Values set while a write runs are carried together by the next write. A setter's
// task completes when a write holding its value has finished (at once for a copy that lives
// in memory only), and fails when that write failed; a value whose write failed stays pending and goes with the next write. Pending
// values are written when the application is about to quit, on `close`, and when the last
// store of a copy goes away while the application still runs; never after it has ended.
// The file is never opened unless it is a regular file (or a link to one); through a link
// to a missing file whose folder can be written, the file is made at the link's end and the
// link stays. UI thread only.
class SettingsStore {
public:
    // The INI group that holds every key.
    static constexpr const char* keyPrefix = "quilra_zq";
    // A settings file larger than this is not read: it is set aside and the defaults are used.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    // The shared store, reading the preferences file when no store holds a copy. Only a
    // regular file of at most maxFileBytes is read; a FIFO, socket, device or larger file in
    // its place (or at the end of its link) is renamed to the first free name of
    // "<file>.bad", "<file>.bad.2", … and the defaults are used (see loadNote). A folder
    // there, a link to a missing file that cannot be made, a file that cannot be read or one
    // that cannot be set aside gives a store that runs in memory on the defaults and writes
    // nothing (see problem); a later load tries the file again.
    static QCoro::Task<SettingsStore> load();

    // Why the defaults are used although a settings file was there; none when it was read.
    std::optional<QString> loadNote() const;
    // The first problem of the loaded copy: the read that failed, or else the first write
    // that failed; none while the file serves.
    std::optional<SettingsProblem> problem() const;
    // False when the copy lives in memory only, because the file could not be read.
    bool persistent() const;
    // `listener` hears of the copy's first problem, once: at once when there is one already,
    // else when it happens. Empty: none.
    void setProblemListener(std::function<void(const SettingsProblem&)> listener);

    // Writes every pending value now, on the calling thread, waiting for a write under way.
    void flush();
    // Flushes, then ends writing for the loaded copy: later changes stay in memory, nothing is
    // written when its last store goes, and the next load reads the file anew.
    void close();

    // Test seam: runs on the writer thread before every file write with the file's path; it
    // may block, or throw to fail that write. Empty: none.
    static void setWriterHook(std::function<void(const QString& file)> hook);
    // Test seam: runs before the file is read with its path; it may throw to fail the read.
    // Empty: none.
    static void setReaderHook(std::function<void(const QString& file)> hook);

    // The INI file that loads use from now on (empty: the user's own file). Forgets the
    // loaded copy, as `resetHandle` does; stores made before keep theirs.
    static void setStoreFile(const QString& iniPath);
    // Writes the pending values of the loaded copy and forgets it, so that the next load
    // reads the file again as a new process would.
    static void resetHandle();
    // The INI file that loads use.
    static QString storeFile();
    // The user's own INI file: "Quilra/Quilra ZQ Studio.ini" in the generic config folder of
    // QStandardPaths, the file Qt's per-user INI settings of that organisation and
    // application use. Computed; nothing is opened.
    static QString userStoreFile();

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
    // The copy that load gives while any store holds it.
    static std::weak_ptr<Handle>& _loadedHandle();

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
