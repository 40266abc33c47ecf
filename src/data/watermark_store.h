#pragma once

#include "domain/json_read.h"
#include "domain/state_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <coroutine>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quilra {

// One saved logo of the watermark library.
struct WatermarkLibraryEntry {
    QString id;
    QString name;     // shown to the user
    QString fileName; // the logo file inside the library folder
    std::int64_t createdAtMs = 0;

    bool operator==(const WatermarkLibraryEntry&) const = default;

    Json toJson() const;
    // Missing keys give "", "Watermark", "" and 0; a fraction in createdAtMs is cut off;
    // a value of the wrong type throws JsonTypeError.
    static WatermarkLibraryEntry fromJson(const Json& json);
};

// The refusal of a thirteenth logo.
class WatermarkLibraryFullError : public StateError {
public:
    WatermarkLibraryFullError();
};

// The user's library of up to 12 logos: files in <app data>/watermarks/library with the
// index library.json beside them. Every operation loads the index first (once per store)
// and runs only after the operations started before it have finished.
class WatermarkStore {
public:
    static constexpr int maxEntries = 12;
    // The logo shipped with the application; never an entry of the store.
    static constexpr const char* bundledId = "bundled";

    // The folders lie under StandardDirs::current().appSupportDir() as it is now.
    WatermarkStore();
    WatermarkStore(const WatermarkStore&) = delete;
    WatermarkStore& operator=(const WatermarkStore&) = delete;

    QCoro::Task<QList<WatermarkLibraryEntry>> list();
    // Copies the file into the library. Throws WatermarkLibraryFullError, FileError or FileWriteError.
    QCoro::Task<WatermarkLibraryEntry> addFromFile(QString sourcePath, std::optional<QString> name = std::nullopt);
    // Writes the bytes into the library; for a chosen file without a path.
    QCoro::Task<WatermarkLibraryEntry> addFromBytes(QByteArray bytes, QString extension, QString name);
    QCoro::Task<> rename(QString id, QString name);
    // Removes the entry and its logo file (`delete` is a C++ keyword).
    QCoro::Task<> delete_(QString id);
    // The absolute path of the entry's logo file when it is a regular file in the library folder.
    QCoro::Task<std::optional<QString>> resolvePath(QString id);
    QCoro::Task<> ensureLoaded();

private:
    // Lets operations run one at a time, in the order they were started (UI thread only).
    class _Queue {
    public:
        class Turn {
        public:
            explicit Turn(_Queue* queue) : _queue(queue) {}
            Turn(Turn&& other) noexcept : _queue(std::exchange(other._queue, nullptr)) {}
            Turn(const Turn&) = delete;
            Turn& operator=(const Turn&) = delete;
            Turn& operator=(Turn&&) = delete;
            ~Turn();

        private:
            _Queue* _queue;
        };
        struct Awaiter {
            _Queue& queue;
            bool await_ready();
            void await_suspend(std::coroutine_handle<> waiter);
            Turn await_resume() { return Turn(&queue); }
        };
        Awaiter enter() { return Awaiter{*this}; }

    private:
        void leave();
        bool _busy = false;
        std::deque<std::coroutine_handle<>> _waiting;
    };

    QCoro::Task<> _ensureLoaded();
    QCoro::Task<> _loadIndex();
    QCoro::Task<> _migrateLegacySingleFile();
    QCoro::Task<> _saveIndex();
    QCoro::Task<WatermarkLibraryEntry> _addFromFile(QString sourcePath, std::optional<QString> name);
    QCoro::Task<WatermarkLibraryEntry> _addFromBytes(QByteArray bytes, QString extension, QString name);
    QCoro::Task<WatermarkLibraryEntry> _append(QString id, QString fileName, QString name);
    void _requireRoom() const;
    QString _defaultName(const QString& baseName) const;
    const WatermarkLibraryEntry* _find(const QString& id) const;

    QString _rootDir;
    QString _libraryDir;
    QList<WatermarkLibraryEntry> _entries;
    bool _loaded = false;
    _Queue _queue;
};

} // namespace quilra
