// The screens under load: the editor's sync with 2,000 open photos, and opening a folder of
// 2,000 JPEGs by drop (time to the first photo, longest stall of the event loop).

#include "data/settings_store.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/preview_canvas.h"
#include "features/workspace/workspace_screen.h"
#include "platform/async/detach.h"
#include "support/bench_main.h"
#include "support/photo_jpeg.h"
#include "support/spin_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using namespace quilra;
using bench::spinUntil;

// Both the number of files photoFolder makes (DSC_00000 to DSC_01999) and the count
// BM_WorkspaceSyncIdle requires before timing.
constexpr int photoCount = 2000;

// A home of its own, so the settings and the stores start empty.
struct Home {
    QTemporaryDir dir;
    // The change is process-wide and happens on the first home() call. Unsetting the XDG variables
    // makes anything following the XDG base-directory rules fall back to the new HOME. This also
    // drops the XDG_CACHE_HOME that main set.
    Home()
    {
        ::setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            ::unsetenv(name);
        SettingsStore::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
    }
};

Home& home()
{
    // Built once, on first use, and kept until exit, so every benchmark here shares one HOME and
    // one settings file.
    static Home h;
    return h;
}

// 2,000 photo files in one folder: hard links to one camera-sized JPEG, so the folder costs
// one file's disk space while every entry is a full photo.
QString photoFolder()
{
    static const QString folder = [] {
        const QString dir = home().dir.filePath(QStringLiteral("shoot"));
        QDir().mkpath(dir);
        const QString first = dir + QStringLiteral("/DSC_00000.jpg");
        QFile f(first);
        if (f.open(QIODevice::WriteOnly))
            f.write(bench::photoLikeJpeg());
        f.close();
        for (int i = 1; i < photoCount; ++i) {
            // Five-digit zero padding keeps name order equal to number order (7 gives
            // DSC_00007.jpg), which folderPaths relies on when it sorts by name.
            const QString path = QStringLiteral("%1/DSC_%2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
            // When the hard link cannot be made the photo is copied instead, so the folder still
            // ends up with 2,000 files.
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(first, path);
        }
        return dir;
    }();
    return folder;
}

// Settings load through a detached coroutine, so the event loop is spun until the store arrives,
// for at most 10 s.
std::unique_ptr<WorkspaceController> makeController()
{
    std::optional<SettingsStore> store;
    detach([](std::optional<SettingsStore>& out) -> QCoro::Task<> { out.emplace(co_await SettingsStore::load()); }(store),
           "loading the settings");
    spinUntil([&] { return store.has_value(); }, 10000);
    auto controller = std::make_unique<WorkspaceController>(*store);
    spinUntil([] { return false; }, 50); // the watermark library listing
    return controller;
}

QStringList folderPaths()
{
    QStringList paths;
    const QDir dir(photoFolder());
    // Full paths of the *.jpg files, sorted by name; photoFolder builds the folder on the first
    // call.
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// Notes when the canvas has painted a photo.
struct PaintWatch : QObject {
    explicit PaintWatch(PreviewCanvas* canvas) : canvas(canvas) { canvas->installEventFilter(this); }
    // Returns false so the paint still reaches the canvas. The flag is set only when the canvas is
    // visible with a non-null input image, and it is never cleared.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !canvas->inputs().image.isNull() && canvas->isVisible())
            paintedImage = true;
        return false;
    }
    PreviewCanvas* canvas;
    bool paintedImage = false;
};

// changed() with every photo open and only the adjustments different: the screen's sync.
void BM_WorkspaceSyncIdle(benchmark::State& state)
{
    auto controller = makeController();
    WorkspaceScreen screen(*controller);
    screen.resize(1366, 860);
    screen.show();
    bool opened = false;
    controller->run([](WorkspaceController& c, QStringList paths, bool& done) -> QCoro::Task<> {
        co_await c.openPaths(paths, 0);
        done = true;
    }(*controller, folderPaths(), opened), "opening photos");
    if (!spinUntil([&] { return opened; }, 120000) || controller->photos().size() != std::size_t(photoCount)) {
        state.SkipWithError("the photos did not open");
        return;
    }
    // Lets work queued by the open run for 300 ms before anything is timed.
    spinUntil([] { return false; }, 300);
    AdjustConfig adjust = controller->adjust();
    int tick = 0;
    for (auto _ : state) {
        // Alternates 0.25 and 0.5 (tick 1 gives 0.25, tick 2 gives 0.5), so every iteration is a
        // real change.
        adjust.exposure = (++tick % 2) ? 0.25 : 0.5;
        {
            // The update itself without its notification; then the notification alone, timed.
            const QSignalBlocker quiet(controller.get());
            // The blocker's scope ends right after this, so changed() is muted only during the
            // update and not during the timed emit.
            detach(controller->updateAdjust(adjust), "adjusting");
        }
        QElapsedTimer t;
        t.start();
        // With the receivers in this thread, the slots run before Q_EMIT returns, so the timer
        // spans the screen's whole handling of one changed().
        Q_EMIT controller->changed();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["photos"] = double(controller->photos().size());
}
BENCHMARK(BM_WorkspaceSyncIdle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Drops the folder of 2,000 JPEGs on the editor: when the first photo shows, and the longest
// time the event loop did not turn while the opening ran.
void BM_WorkspaceDropFolder(benchmark::State& state)
{
    photoFolder();
    for (auto _ : state) {
        auto controller = makeController();
        QElapsedTimer syncClock;
        // Slots of one signal run in connection order. This slot is connected before the screen is
        // built and the printing one after it, so together they bracket whatever the screen's
        // construction connects.
        QObject::connect(controller.get(), &WorkspaceController::changed, [&] { syncClock.start(); });
        WorkspaceScreen screen(*controller);
        QObject::connect(controller.get(), &WorkspaceController::changed, [&] {
            if (qEnvironmentVariableIsSet("QUILRA_BENCH_STALLS"))
                std::fprintf(stderr, "sync %lld ms\n", (long long)syncClock.elapsed());
        });
        screen.resize(1366, 860);
        screen.show();
        spinUntil([] { return false; }, 100);

        // Updated by the zero-interval timer below, which fires once per turn of the event loop;
        // each gap is the time in ms since the previous turn.
        qint64 longestGap = 0;
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer sinceTurn;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            const qint64 gap = sinceTurn.restart();
            if (gap > 50 && qEnvironmentVariableIsSet("QUILRA_BENCH_STALLS"))
                std::fprintf(stderr, "stall %lld ms at %lld ms: %zu photos, status %s, image %d\n", (long long)gap,
                             (long long)clock.elapsed(), controller->photos().size(),
                             qPrintable(controller->status().value_or(QString())), int(!controller->previewImage().isNull()));
            longestGap = std::max(longestGap, gap);
        });

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(photoFolder())});
        QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Started just before the events are sent, so the first gap includes the synchronous
        // handling of the drop.
        sinceTurn.start();
        turn.start();
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QWidget* target = screen.findChild<QWidget*>(QStringLiteral("dropTarget"));
        // Drag-enter goes first, as in a real drag, then the drop; sendEvent delivers each before
        // returning.
        QCoreApplication::sendEvent(target, &enter);
        QCoreApplication::sendEvent(target, &drop);
        auto* canvas = screen.findChild<PreviewCanvas*>(QStringLiteral("previewCanvas"));
        // Installed after the drop has been handled, so only paints from here on count.
        PaintWatch painted(canvas);
        spinUntil([&] { return painted.paintedImage; }, 120000);
        const double firstPhoto = double(clock.elapsed());
        spinUntil([&] { return !controller->busy(); }, 120000);
        const double allOpen = double(clock.elapsed());
        turn.stop();
        // The reported time is the wait for the first photo; the full open and the longest stall
        // are counters only.
        state.SetIterationTime(firstPhoto / 1000.0);
        state.counters["first_photo_ms"] = firstPhoto;
        state.counters["all_open_ms"] = allOpen;
        state.counters["longest_stall_ms"] = double(longestGap);
        state.counters["photos"] = double(controller->photos().size());
    }
}
BENCHMARK(BM_WorkspaceDropFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
