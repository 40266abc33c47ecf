// The library's gallery under load: scrolling a folder of 5,000 photos a page at a time (with
// thumbnails cached, and the longest stall of the event loop while they are still being
// decoded), and opening such a folder until the grid has painted.

#include "data/settings_store.h"
#include "features/library/gallery_grid.h"
#include "features/library/gallery_pane.h"
#include "features/library/image_service.h"
#include "features/library/library_controller.h"
#include "platform/async/detach.h"
#include "support/photo_jpeg.h"
#include "support/spin_until.h"
#include "support/started_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <time.h>
#include <unistd.h>

namespace {

using namespace quilra;
using bench::spinUntil;

constexpr int photoCount = 5000;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// 5,000 small JPEGs (hard links to one 480 x 320 photo) in one folder.
QString libraryFolder()
{
    static const QString folder = [] {
        const QString dir = scratch().filePath(QStringLiteral("shoot5000"));
        QDir().mkpath(dir);
        const QString first = dir + QStringLiteral("/IMG_00000.jpg");
        QFile f(first);
        if (f.open(QIODevice::WriteOnly))
            f.write(bench::photoLikeJpeg(480, 320, 85));
        f.close();
        for (int i = 1; i < photoCount; ++i) {
            const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 5, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(first, path);
        }
        return dir;
    }();
    return folder;
}

std::unique_ptr<LibraryController> makeController()
{
    return bench::startedLibrary(scratch().filePath(QStringLiteral("library-settings.ini")));
}

struct Page {
    std::unique_ptr<QWidget> window;
    GalleryPane* pane = nullptr;

    Page(LibraryController& controller, ImageService& service)
        : window(std::make_unique<QWidget>())
    {
        window->resize(1366, 860);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new GalleryPane(controller, {}, {}, window.get());
        pane->grid()->setImageService(&service);
        layout->addWidget(pane);
        window->show();
    }
    GalleryGrid& grid() { return *pane->grid(); }
};

bool openFolder(LibraryController& controller)
{
    bool done = false;
    detach([](LibraryController& c, QString path, bool& out) -> QCoro::Task<> {
        co_await c.openPath(path, false);
        out = true;
    }(controller, libraryFolder(), done), "opening the folder");
    return spinUntil([&] { return done; }, 60000) && controller.visible().size() == photoCount;
}

// Every thumbnail of the tiles in view has arrived (they are asked for when painted).
bool settled(GalleryGrid& grid)
{
    grid.viewport()->repaint();
    return spinUntil([&] { return grid.pendingThumbnails() == 0; }, 20000);
}

double threadCpuMs()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0; // the longest time the event loop did not turn
    double cpuMs = 0;  // the most UI-thread CPU time spent between two turns
};

// Runs `step` every `stepMs` until `done`, watching the event loop turn.
Stall longestStall(const std::function<void()>& step, const std::function<bool()>& done, int stepMs)
{
    Stall longest;
    QElapsedTimer sinceTurn;
    double cpuAtTurn = threadCpuMs();
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        longest.wallMs = std::max(longest.wallMs, double(sinceTurn.nsecsElapsed()) / 1e6);
        longest.cpuMs = std::max(longest.cpuMs, cpu - cpuAtTurn);
        if (cpu - cpuAtTurn > 6 && qEnvironmentVariableIsSet("QUILRA_BENCH_STALLS"))
            std::fprintf(stderr, "block %.1f ms cpu, %.1f ms wall\n", cpu - cpuAtTurn, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
        cpuAtTurn = cpu;
    });
    QTimer stepper;
    stepper.setInterval(stepMs);
    QObject::connect(&stepper, &QTimer::timeout, step);
    sinceTurn.start();
    turn.start();
    stepper.start();
    spinUntil(done, 120000);
    return longest;
}

// One page of scrolling and its paint, with the thumbnails of both pages decoded already.
// Before timing, the grid is flung through the folder a page every 16 ms with nothing
// decoded yet: `cold_longest_block_ms` is the longest the event loop did not turn meanwhile,
// `cold_longest_block_cpu_ms` the UI thread's own work in that longest block (on a busy
// machine the first includes time the thread waited for a core).
void BM_GalleryScroll5000(benchmark::State& state)
{
    libraryFolder();
    auto controller = makeController();
    ImageService service(2);
    Page page(*controller, service);
    if (!openFolder(*controller)) {
        state.SkipWithError("the folder did not open");
        return;
    }
    QScrollBar* bar = page.grid().verticalScrollBar();
    spinUntil([] { return false; }, 100);

    const int pages = 40;
    int flung = 0;
    const Stall coldStall = longestStall(
        [&] {
            if (flung < pages)
                bar->setValue(bar->value() + bar->pageStep());
            if (qEnvironmentVariableIsSet("QUILRA_BENCH_STALLS"))
                std::fprintf(stderr, "page %d\n", flung);
            ++flung;
        },
        [&] { return flung >= pages && service.pendingCount() == 0; }, 16);

    bar->setValue(0);
    settled(page.grid());
    bar->setValue(bar->pageStep());
    settled(page.grid());
    bar->setValue(0);
    settled(page.grid());

    int tick = 0;
    const int requestsBefore = page.grid().thumbnailRequests();
    double paintNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bar->setValue((++tick % 2) ? 0 : bar->pageStep());
        QElapsedTimer p;
        p.start();
        page.grid().viewport()->repaint();
        paintNs += double(p.nsecsElapsed());
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["paint_ms"] = paintNs / 1e6 / double(state.iterations());
    state.counters["requests_while_timed"] = double(page.grid().thumbnailRequests() - requestsBefore);
    state.counters["cold_longest_block_ms"] = coldStall.wallMs;
    state.counters["cold_longest_block_cpu_ms"] = coldStall.cpuMs;
    state.counters["tiles_in_view"] = double(page.grid().visibleRange().second - page.grid().visibleRange().first);
    state.counters["decodes"] = double(service.decodesStarted());
}
BENCHMARK(BM_GalleryScroll5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// From openPath on the folder of 5,000 JPEGs to the grid's first paint with its tiles.
void BM_LibraryOpenToGrid(benchmark::State& state)
{
    libraryFolder();
    for (auto _ : state) {
        auto controller = makeController();
        ImageService service(2);
        Page page(*controller, service);
        spinUntil([] { return false; }, 50);
        QElapsedTimer clock;
        clock.start();
        detach(controller->openPath(libraryFolder(), false), "opening the folder");
        const bool painted = spinUntil(
            [&] { return page.pane->shows() == GalleryPane::Shows::grid && page.grid().paintCount() > 0; }, 60000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!painted) {
            state.SkipWithError("the grid did not paint");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        state.counters["photos"] = double(page.grid().entries().size());
        spinUntil([&] { return !controller->busy(); }, 60000);
        settled(page.grid());
    }
}
BENCHMARK(BM_LibraryOpenToGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
