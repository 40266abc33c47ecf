#pragma once

// The workspace controller under test: its folders, settings file and choosers in a temporary
// folder, a manual clock for its timers, and fake workers that answer at once or when the test
// says so.

#include "features/workspace/workspace_controller.h"
#include "platform/desktop/file_chooser.h"
#include "platform/desktop/standard_dirs.h"

#include "support/await.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QImage>
#include <QUrl>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace quilra::test {

// One fake background worker. Each call is recorded; it answers at once through `answer`,
// or, while `hold` is set, waits until the test releases or fails it.
template<typename Request, typename Result>
class FakeWorker {
public:
    struct Slot {
        std::optional<Result> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        bool done = false;
    };
    struct Call {
        Request request;
        std::shared_ptr<Slot> slot;
    };

    std::function<Result(const Request&)> answer;
    bool hold = false;
    std::vector<Call> calls;

    QCoro::Task<Result> call(Request request)
    {
        auto slot = std::make_shared<Slot>();
        calls.push_back(Call{request, slot});
        if (!hold)
            co_return answer(request);
        co_await Awaiter{slot};
        if (slot->error)
            std::rethrow_exception(slot->error);
        co_return std::move(*slot->value);
    }

    // Answers held call i with `answer` of its request, or with `value`; the caller resumes
    // at once, inside this call.
    void release(std::size_t i) { release(i, answer(calls.at(i).request)); }
    void release(std::size_t i, Result value)
    {
        auto slot = calls.at(i).slot;
        slot->value = std::move(value);
        finish(slot);
    }
    void fail(std::size_t i, const char* description)
    {
        auto slot = calls.at(i).slot;
        slot->error = std::make_exception_ptr(std::runtime_error(description));
        finish(slot);
    }
    std::size_t count() const { return calls.size(); }
    const Request& request(std::size_t i) const { return calls.at(i).request; }

private:
    struct Awaiter {
        std::shared_ptr<Slot> slot;
        bool await_ready() const { return slot->done; }
        void await_suspend(std::coroutine_handle<> waiter) { slot->waiter = waiter; }
        void await_resume() const {}
    };
    static void finish(const std::shared_ptr<Slot>& slot)
    {
        slot->done = true;
        if (slot->waiter)
            std::exchange(slot->waiter, {}).resume();
    }
};

struct PixelRequest {
    QByteArray bytes;
    Json adjust;
    int maxEdge = 0;
};

// Fakes whose answers show where they came from: a decoded image carries its bytes as the
// text "source"; a thumbnail is "thumb:" + bytes, an adjusted preview "adjusted:" + bytes, an
// export "jpeg:" + bytes. Bytes that contain "undecodable" fail to decode.
class FakeWorkers {
public:
    static constexpr int imageWidth = 400;
    static constexpr int imageHeight = 300;

    FakeWorkers();

    FakeWorker<QByteArray, QImage> decode;
    FakeWorker<WatermarkConfig, std::optional<QImage>> decodeWatermark;
    FakeWorker<PixelRequest, QByteArray> thumbnail;
    FakeWorker<PixelRequest, QByteArray> adjustedPreview;
    FakeWorker<PixelRequest, HistogramData> histogram;
    FakeWorker<ComposeRequest, QByteArray> composeJpeg;

    WorkspaceWorkers workers();
};

// The "source" text a fake decode gave the image; empty for a null image.
QString sourceOf(const QImage& image);
// A histogram whose only count is `marker` in red bin 0.
HistogramData markedHistogram(std::int64_t marker);

class FakeChooser final : public FileChooser {
public:
    QList<QUrl> files;
    std::optional<QString> folder;

    QCoro::Task<QList<QUrl>> chooseFiles(QString, QStringList, bool) override { co_return QList<QUrl>(files); }
    QCoro::Task<std::optional<QString>> chooseFolder() override { co_return std::optional<QString>(folder); }
};

// A task started now and left running; the test looks at it later.
template<typename T>
struct Started {
    std::shared_ptr<detail::AwaitState<T>> state = std::make_shared<detail::AwaitState<T>>();
    bool done() const { return state->done; }
    bool failed() const { return state->error != nullptr; }
};

template<typename T>
Started<T> start(QCoro::Task<T>&& task)
{
    Started<T> started;
    detail::drive<T>(std::move(task), started.state);
    return started;
}

class WorkspaceTest : public ::testing::Test {
protected:
    WorkspaceTest();
    ~WorkspaceTest() override;

    // The shared settings store of the test's preferences file.
    SettingsStore store();
    // A new controller on the store; returns once it has read the watermark library.
    WorkspaceController& make();
    // Writes a photo file "photos/<name>" with `content` and returns its path.
    QString photo(const QString& name, const QByteArray& content) const;
    // Photo files "p0.jpg" … holding "photo 0" …
    QStringList photos(int count) const;
    // Opens `paths` (replacing) and waits for it.
    void open(const QStringList& paths, int startIndex = 0);
    // Lets queued work of the worker pool finish and its results arrive.
    void settle();

    TempDir dir;
    FixedStandardDirs dirs;
    FakeChooser chooser;
    OverrideScope<const StandardDirs*> installedDirs{&StandardDirs::setOverride, &dirs};
    OverrideScope<FileChooser*> installedChooser{&FileChooser::setOverride, &chooser};
    OverrideScope<const QString&> installedStoreFile{&SettingsStore::setStoreFile,
                                                     dir.file(QStringLiteral("prefs/settings.ini"))};
    ManualClock clock;
    FakeWorkers fakes;
    std::unique_ptr<WorkspaceController> controller;
    int notifications = 0;
};

} // namespace quilra::test
