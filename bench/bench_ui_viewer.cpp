// Paging in the library's fullscreen viewer over 24 MP camera JPEGs, from the click on
// "Next" to the new page's first painted picture.
//   BM_ViewerNextImage/predecoded:1  the neighbour was decoded ahead while the viewer was open
//   BM_ViewerNextImage/predecoded:0  "Next" at once after the viewer opened on an empty
//                                    image cache: the neighbour's decode is still running
// Counters: settled_ms, the time until the slide has ended and the new current page shows
// its full-quality picture.

#include "features/library/fullscreen_viewer.h"
#include "features/library/image_service.h"
#include "features/library/viewable_image.h"
#include "domain/resource_budgets.h"
#include "platform/image_cache/image_cache.h"
#include "support/bench_main.h"
#include "support/photo_jpeg.h"
#include "support/spin_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

namespace quilra {
namespace {

constexpr int photoCount = 4;

// Separate files (not links of one path), so that no decode is shared between pages.
const std::vector<GalleryEntry>& viewerEntries()
{
    static QTemporaryDir dir;
    static const std::vector<GalleryEntry> entries = [] {
        std::vector<GalleryEntry> out;
        const QByteArray& jpeg = bench::photoLikeJpeg(6000, 4000);
        for (int i = 0; i < photoCount; ++i) {
            const QString name = QStringLiteral("DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            const QString path = dir.filePath(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
            f.close();
            GalleryEntry e;
            e.path = path;
            e.name = name;
            e.kind = GalleryEntryKind::image;
            out.push_back(e);
        }
        return out;
    }();
    return entries;
}

// Short slices: the figure is the time to one paint.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    return bench::spinUntil(done, timeoutMs, 2);
}

// Notes when a page showing `path` paints a picture.
struct PicturePaintWatch : QObject {
    explicit PicturePaintWatch(QWidget* viewer)
    {
        for (ViewableImage* page : viewer->findChildren<ViewableImage*>())
            page->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* page = static_cast<ViewableImage*>(watched);
            if (page->path() == path && page->state() == ViewableImage::State::picture && page->isVisible())
                painted = true;
        }
        return false;
    }
    QString path;
    bool painted = false;
};

QCoro::Task<ExifData> noExif(QString)
{
    co_return ExifData();
}

void BM_ViewerNextImage(benchmark::State& state)
{
    const bool predecoded = state.range(0) != 0;
    const std::vector<GalleryEntry>& entries = viewerEntries();
    QWidget page;
    page.resize(1366, 860);
    page.show();
    double settledTotal = 0;
    for (auto _ : state) {
        ImageCache::shared().clear();
        ImageService service(2);
        auto* viewer = new LibraryFullscreenViewer(entries, 0, {}, {}, &page, noExif, &service);
        viewer->setGeometry(page.rect());
        viewer->show();
        QCoreApplication::processEvents();
        PicturePaintWatch watch(viewer);
        if (predecoded) {
            const bool ready = spinUntil(
                [&] {
                    for (ViewableImage* p : viewer->findChildren<ViewableImage*>()) {
                        if (p->isVisible() && p->state() == ViewableImage::State::pending)
                            return false;
                    }
                    return service.pendingCount() == 0;
                },
                20000);
            if (!ready) {
                state.SkipWithError("the pages did not decode");
                delete viewer;
                return;
            }
            spinUntil([] { return false; }, 50);
        }
        watch.path = entries[1].path;
        watch.painted = false;
        auto* next = viewer->findChild<QToolButton*>(QStringLiteral("viewerNext"));
        QElapsedTimer clock;
        clock.start();
        next->click();
        if (!spinUntil([&] { return watch.painted; }, 20000)) {
            state.SkipWithError("the next page never painted its picture");
            delete viewer;
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        spinUntil(
            [&] {
                return viewer->index() == 1 && !viewer->isSliding()
                    && viewer->currentImage()->state() == ViewableImage::State::picture;
            },
            20000);
        settledTotal += double(clock.elapsed());
        delete viewer;
    }
    state.counters["settled_ms"] = settledTotal / double(state.iterations());
}
BENCHMARK(BM_ViewerNextImage)
    ->ArgName("predecoded")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

// The decode of one viewer page: a 24 MP camera JPEG at 2560 wide, as the image service
// runs it on its pool.
void BM_ViewerPageDecode2560(benchmark::State& state)
{
    const QByteArray& jpeg = bench::photoLikeJpeg(6000, 4000);
    for (auto _ : state) {
        QImage page = ImageService::decodeAtWidth(jpeg, 2560);
        if (page.width() != 2560) {
            state.SkipWithError("the page was not decoded at 2560 wide");
            return;
        }
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ViewerPageDecode2560)->Unit(benchmark::kMillisecond)->UseRealTime();

const bench::SetUp makeFiles([] {
    // The application's image cache, as the start-up sets it.
    ResourceBudgets::applyImageCacheLimits();
    viewerEntries();
});

} // namespace
} // namespace quilra
