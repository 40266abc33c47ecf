// A screen of gallery tiles of 24 MP camera JPEGs, 24 tiles in view in a 1366 × 860 pane:
//   BM_GalleryScreenFirstVisit     JPEGs without embedded previews, a cold thumbnail cache,
//                                  from opening the folder until every picture is in;
//                                  `bar_ms` is 1.1 × 24 × one tile decode (as BM_TileDecode320
//                                  times it, measured here) ÷ the decode workers
//   BM_GalleryScreenCameraJpeg     the same with a 1,920 × 1,280 MPF preview in every file
//   BM_GalleryScreenHeicFirstVisit/dpr:N  the same with portrait phone HEICs (3,024 × 4,032
//                                  with a 240 × 320 thumbnail item) on a screen of device
//                                  pixel ratio N; `sharp_median_ms`: until tiles shown from a
//                                  thumbnail too small for them have the photo's picture
// Every screen gives the medians of its iterations, and how far the peak resident memory
// rose: until the pictures were in (`peak_mb`), until the sharper ones were (`peak_sharp_mb`)
// and until the thumbnails were stored as well (`peak_all_mb`).
//   BM_TileFromThumbnailCache      one tile from an x-large PNG of the thumbnail cache
//   BM_TileFromThumbnailCacheAt    the same for each zlib level and set of PNG filters
//   BM_ThumbnailBytesCameraJpeg    the thumbnails of the camera JPEGs among the fixtures, in
//                                  bytes, against gdk-pixbuf-thumbnailer -s 512's
//   BM_TileFromMpfPreview          one tile (and its x-large thumbnail) from the MPF preview
//   BM_GalleryScreenRevisitNewRun  the real program started again over the same folder with
//                                  the thumbnail cache its first run left: from the grid's
//                                  first frame with tiles to its first frame with every
//                                  picture (`start_to_pictures_ms` counts from the start)
//   BM_GalleryScreenFirstVisitNewRun  the same with a cold thumbnail cache on every run
// The two last run the program in a real window when DISPLAY is set (under xvfb-run),
// offscreen on a 1366 × 860 screen otherwise.

#include "data/settings_store.h"
#include "features/library/gallery_grid.h"
#include "features/library/gallery_pane.h"
#include "features/library/image_service.h"
#include "features/library/library_controller.h"
#include "features/library/tile_thumbnail.h"
#include "platform/async/detach.h"
#include "platform/image_cache/desktop_thumbnails.h"
#include "platform/image_cache/image_cache.h"
#include "support/heic_builder.h"
#include "support/mpf_builder.h"
#include "support/peak_memory.h"
#include "support/photo_jpeg.h"
#include "support/spin_until.h"
#include "support/started_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <signal.h>

namespace {

using namespace quilra;
using bench::spinUntil;

constexpr int screenTiles = 24;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// 24 copies of one photo in a folder of their own, named as a camera names them.
QString folderOf(const QString& name, const QByteArray& photo, const QString& pattern = QStringLiteral("DSC_%1.jpg"))
{
    const QString dir = scratch().filePath(name);
    if (QFileInfo::exists(dir))
        return dir;
    QDir().mkpath(dir);
    for (int i = 0; i < screenTiles; ++i) {
        QFile f(dir + QLatin1Char('/') + pattern.arg(i, 4, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly))
            f.write(photo);
    }
    return dir;
}

QString plainFolder()
{
    return folderOf(QStringLiteral("plain"), bench::photoLikeJpeg(6000, 4000));
}

QString cameraFolder()
{
    static const QByteArray camera
        = test::jpegWithMpfPreview(bench::photoLikeJpeg(6000, 4000), bench::photoLikeJpeg(1920, 1280)).bytes;
    return folderOf(QStringLiteral("camera"), camera);
}

// Portrait phone photos: 12 MP with a 240 × 320 thumbnail item; empty without an HEVC encoder.
QString heicFolder()
{
    static const QByteArray heic = test::encodeHeic(bench::photoLikeImage(3024, 4032), 320);
    return heic.isEmpty() ? QString() : folderOf(QStringLiteral("heic"), heic, QStringLiteral("IMG_%1.HEIC"));
}

// Waits in the event loop (asleep between events, unlike spinUntil, which would take a core
// of the two from the decoders) until `done` holds, looking every millisecond.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}

double oneTileDecodeMs()
{
    const QByteArray& jpeg = bench::photoLikeJpeg(6000, 4000);
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(ImageService::decodeAtWidth(jpeg, 320));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The screen of the offscreen platform with device pixel ratio `dpr`.
QScreen* screenOf(qreal dpr)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == dpr)
            return screen;
    }
    return nullptr;
}

// The pane of 1366 × 860 over `folder`, a cold thumbnail cache and a fresh image service for
// every iteration, timed from opening the folder until every tile shows its picture, on the
// screen of device pixel ratio `dpr`.
void screenFromColdCache(benchmark::State& state, const QString& folder, qreal dpr = 1)
{
    QScreen* screen = screenOf(dpr);
    if (!screen) {
        state.SkipWithError("no screen of that device pixel ratio");
        return;
    }
    const int workers = ImageService::defaultWorkerCount();
    int tilesInView = 0;
    double firstAskMs = 0, firstPictureMs = 0;
    int decodes = 0;
    int requestsBefore = 0;
    double peakMb = 0, peakSharpMb = 0, peakAllMb = 0;
    double shownDpr = 0;
    std::vector<double> times, sharpTimes;
    for (auto _ : state) {
        // Nothing kept from the last iteration: not in memory, not on disk.
        ImageCache::shared().clear();
        QTemporaryDir cacheRoot;
        // Settings of its own: no folder remembered from the last iteration opens at start.
        auto controller = bench::startedLibrary(cacheRoot.filePath(QStringLiteral("settings.ini")));
        ImageService service(workers);
        service.setThumbnailCache(std::make_shared<DesktopThumbnails>(cacheRoot.filePath(QStringLiteral("thumbnails"))));
        QWidget window;
        window.resize(1366, 860);
        window.winId();
        window.windowHandle()->setScreen(screen);
        window.move(screen->geometry().topLeft());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* pane = new GalleryPane(*controller, {}, {}, &window);
        pane->grid()->setImageService(&service);
        layout->addWidget(pane);
        window.show();
        spinUntil([] { return false; }, 50);
        GalleryGrid& grid = *pane->grid();

        requestsBefore = grid.thumbnailRequests() + int(grid.entries().size());
        const test::PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        detach(controller->openPath(folder, false), "opening the folder");
        double askedMs = 0, firstMs = 0;
        const bool in = waitUntil(
            [&] {
                if (askedMs == 0 && grid.thumbnailRequests() > 0)
                    askedMs = double(clock.nsecsElapsed()) / 1e6;
                if (firstMs == 0 && grid.heldThumbnails() > grid.pendingThumbnails())
                    firstMs = double(clock.nsecsElapsed()) / 1e6;
                return grid.entries().size() == screenTiles && grid.heldThumbnails() == screenTiles
                       && grid.pendingThumbnails() == 0;
            },
            60000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        firstAskMs = askedMs;
        firstPictureMs = firstMs;
        if (!in) {
            state.SkipWithError("the pictures did not all come in");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times.push_back(ms);
        peakMb = std::max(peakMb, double(peak.growth()) / (1 << 20));
        tilesInView = grid.visibleRange().second - grid.visibleRange().first;
        shownDpr = grid.devicePixelRatioF();
        // Storing the thumbnails follows the pictures; it is not part of the screen, and
        // neither are the sharper pictures that replace some.
        state.PauseTiming();
        if (!waitUntil([&] { return grid.sharpeningThumbnails() == 0; }, 120000)) {
            state.SkipWithError("the sharper pictures did not all come in");
            return;
        }
        sharpTimes.push_back(double(clock.nsecsElapsed()) / 1e6);
        peakSharpMb = std::max(peakSharpMb, double(peak.growth()) / (1 << 20));
        decodes = service.decodesStarted();
        waitUntil([&] { return service.idle(); }, 180000);
        peakAllMb = std::max(peakAllMb, double(peak.growth()) / (1 << 20));
        state.ResumeTiming();
    }
    state.counters["workers"] = workers;
    state.counters["tiles_in_view"] = tilesInView;
    // From opening the folder to the grid's first request (the listing and the first paint).
    state.counters["first_request_ms"] = firstAskMs;
    state.counters["first_picture_ms"] = firstPictureMs;
    // Every tile of the screen decoded in the last iteration (a sharper one again), none
    // served from memory.
    state.counters["decodes"] = decodes;
    state.counters["before_clock"] = requestsBefore; // tiles or requests before the clock: 0
    state.counters["dpr"] = shownDpr;
    state.counters["median_ms"] = median(times);
    state.counters["sharp_median_ms"] = median(sharpTimes);
    state.counters["peak_mb"] = peakMb;
    state.counters["peak_sharp_mb"] = peakSharpMb;
    state.counters["peak_all_mb"] = peakAllMb;
}

void BM_GalleryScreenFirstVisit(benchmark::State& state)
{
    const QString folder = plainFolder();
    const double tileMs = oneTileDecodeMs();
    screenFromColdCache(state, folder);
    state.counters["tile_decode_ms"] = tileMs;
    state.counters["bar_ms"] = 1.1 * screenTiles * tileMs / ImageService::defaultWorkerCount();
}
BENCHMARK(BM_GalleryScreenFirstVisit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GalleryScreenCameraJpeg(benchmark::State& state)
{
    screenFromColdCache(state, cameraFolder());
}
BENCHMARK(BM_GalleryScreenCameraJpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_GalleryScreenHeicFirstVisit(benchmark::State& state)
{
    const QString folder = heicFolder();
    if (folder.isEmpty()) {
        state.SkipWithError("no HEVC encoder for libheif");
        return;
    }
    screenFromColdCache(state, folder, qreal(state.range(0)));
}
BENCHMARK(BM_GalleryScreenHeicFirstVisit)
    ->ArgName("dpr")
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The benchmark's loop: the tile of `photo` from `cache`.
void tilesFromCache(benchmark::State& state, const DesktopThumbnails& cache, const QString& photo)
{
    for (auto _ : state) {
        const TileThumbnail tile = tileFromDesktopCache(cache, photo, 320, 320);
        if (tile.tile.width() != 320) {
            state.SkipWithError("the tile did not come from the cache");
            return;
        }
        benchmark::DoNotOptimize(tile);
    }
}

void BM_TileFromThumbnailCache(benchmark::State& state)
{
    QTemporaryDir root;
    DesktopThumbnails cache(root.filePath(QStringLiteral("thumbnails")));
    const QString photo = plainFolder() + QStringLiteral("/DSC_0000.jpg");
    const TileThumbnail made = tileFromFile(photo, 320);
    if (made.thumbnail.isNull() || !cache.write(ThumbnailSize::xlarge, *ThumbnailSource::of(photo), made.thumbnail)) {
        state.SkipWithError("no thumbnail to read");
        return;
    }
    tilesFromCache(state, cache, photo);
    state.counters["png_bytes"] = double(QFileInfo(cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/')
                                                   + DesktopThumbnails::fileName(DesktopThumbnails::fileUri(photo)))
                                             .size());
}
BENCHMARK(BM_TileFromThumbnailCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// libpng's filter flags by name, for the arguments of the two below.
constexpr int filterNone = 0x08, filterSub = 0x10, filterUp = 0x20, filterPaeth = 0x80, filterAll = 0xF8;

void compressionArgs(benchmark::internal::Benchmark* b)
{
    for (int level : {0, 1, 3, 6, 9}) {
        for (int filters : {filterNone, filterSub, filterUp, filterPaeth, filterAll})
            b->Args({level, filters});
    }
}

// BM_TileFromThumbnailCache with the thumbnail deflated at zlib level `range(0)` with the
// libpng filters `range(1)`: what each choice costs the tile.
void BM_TileFromThumbnailCacheAt(benchmark::State& state)
{
    QTemporaryDir root;
    DesktopThumbnails cache(root.filePath(QStringLiteral("thumbnails")));
    const QString photo = plainFolder() + QStringLiteral("/DSC_0000.jpg");
    const std::optional<ThumbnailSource> source = ThumbnailSource::of(photo);
    const TileThumbnail made = tileFromFile(photo, 320);
    const QByteArray png = DesktopThumbnails::encode(made.thumbnail, *source,
                                                     {int(state.range(0)), int(state.range(1))});
    QDir().mkpath(cache.folder(ThumbnailSize::xlarge));
    QFile f(cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/') + DesktopThumbnails::fileName(source->uri));
    if (png.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(png) != png.size()) {
        state.SkipWithError("no thumbnail to read");
        return;
    }
    f.close();
    tilesFromCache(state, cache, photo);
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(BM_TileFromThumbnailCacheAt)->Apply(compressionArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

QString cameraJpegFixtures()
{
    QString dir = qEnvironmentVariable("QUILRA_FIXTURES");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../shared/fixtures");
    return dir + QStringLiteral("/camera-jpeg");
}

// The x-large thumbnails this program makes for the camera JPEGs of the fixtures.
const std::vector<QImage>& fixtureThumbnails()
{
    static const std::vector<QImage> thumbnails = [] {
        std::vector<QImage> out;
        for (const QFileInfo& file : QDir(cameraJpegFixtures()).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            const TileThumbnail made = tileFromFile(file.absoluteFilePath(), 320);
            const QImage thumbnail = made.thumbnail.isNull() && made.thumbnailLater ? made.thumbnailLater() : made.thumbnail;
            if (!thumbnail.isNull())
                out.push_back(thumbnail);
        }
        return out;
    }();
    return thumbnails;
}

// What the desktop's own thumbnailer writes for the same files at 512, in bytes; 0 when it
// is not installed (libgdk-pixbuf2.0-bin).
qint64 gdkPixbufBytes()
{
    static const qint64 bytes = [] {
        QTemporaryDir out;
        qint64 total = 0;
        int n = 0;
        for (const QFileInfo& file : QDir(cameraJpegFixtures()).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
            const QString png = out.filePath(QStringLiteral("%1.png").arg(++n));
            QProcess thumbnailer;
            thumbnailer.start(QStringLiteral("gdk-pixbuf-thumbnailer"),
                              {QStringLiteral("-s"), QStringLiteral("512"), file.absoluteFilePath(), png});
            if (!thumbnailer.waitForFinished(60000) || thumbnailer.exitCode() != 0)
                return qint64(0);
            total += QFileInfo(png).size();
        }
        return total;
    }();
    return bytes;
}

// The thumbnails of the camera JPEGs deflated as BM_TileFromThumbnailCacheAt takes its
// arguments (the time: encoding them all), their bytes against gdk-pixbuf-thumbnailer -s 512's.
void BM_ThumbnailBytesCameraJpeg(benchmark::State& state)
{
    const std::vector<QImage>& thumbnails = fixtureThumbnails();
    if (thumbnails.empty()) {
        state.SkipWithError("no camera JPEGs (set QUILRA_FIXTURES)");
        return;
    }
    const ThumbnailSource source{QStringLiteral("file:///photo.jpg"), 1700000000, 1};
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const QImage& image : thumbnails)
            bytes += DesktopThumbnails::encode(image, source, {int(state.range(0)), int(state.range(1))}).size();
    }
    const qint64 peer = gdkPixbufBytes();
    state.counters["files"] = double(thumbnails.size());
    state.counters["bytes"] = double(bytes);
    state.counters["gdk_pixbuf_bytes"] = double(peer);
    state.counters["ratio"] = peer > 0 ? double(bytes) / double(peer) : 0.0;
}
BENCHMARK(BM_ThumbnailBytesCameraJpeg)->Apply(compressionArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tile of a camera JPEG from its MPF preview (the file read only where the preview is).
void BM_TileFromMpfPreview(benchmark::State& state)
{
    const QString photo = cameraFolder() + QStringLiteral("/DSC_0000.jpg");
    for (auto _ : state) {
        const TileThumbnail made = tileFromFile(photo, 320);
        if (made.tile.width() != 320 || !made.thumbnailLater) {
            state.SkipWithError("no tile");
            return;
        }
        // The thumbnail is made later, when it is stored: the work is the same.
        benchmark::DoNotOptimize(made.thumbnailLater());
        benchmark::DoNotOptimize(made);
    }
    state.counters["preview_bytes"] = double(bench::photoLikeJpeg(1920, 1280).size());
    state.counters["file_bytes"] = double(QFileInfo(photo).size());
}
BENCHMARK(BM_TileFromMpfPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the real program ----

QString applicationPath()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../quilra-zq-studio")).absoluteFilePath();
}

struct Run {
    double gridToPicturesMs = 0;
    double startToPicturesMs = 0;
};

// One start of the program with `home` (its settings name the folder) and `cacheHome`, until
// the grid's first frame with every picture.
std::optional<Run> runProgram(const QString& home, const QString& cacheHome, bool display)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir screenConfig;
    const QString config = screenConfig.filePath(QStringLiteral("screen.json"));
    if (!QFileInfo::exists(config)) {
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1366, "height": 860,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               display ? QStringLiteral("xcb") : QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    env.insert(QStringLiteral("QUILRA_ANNOUNCE_FIRST_FRAME"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    app.start(applicationPath(), {});
    QByteArray out;
    double gridMs = 0;
    Run run;
    while (!out.contains("grid-pictures") && app.waitForReadyRead(30000)) {
        out += app.readAllStandardOutput();
        if (gridMs == 0 && out.contains("grid-frame"))
            gridMs = double(clock.nsecsElapsed()) / 1e6;
    }
    run.startToPicturesMs = double(clock.nsecsElapsed()) / 1e6;
    run.gridToPicturesMs = run.startToPicturesMs - gridMs;
    // Lets the program store its thumbnails before it is ended (the warm run needs them).
    const QString xlarge = cacheHome + QStringLiteral("/thumbnails/x-large");
    spinUntil([&] { return QDir(xlarge).entryList(QDir::Files).size() >= screenTiles; }, 10000, 20);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    app.waitForFinished(10000);
    if (gridMs == 0 || !out.contains("grid-pictures"))
        return std::nullopt;
    return run;
}

QString homeFor(const QTemporaryDir& home, const QString& folder)
{
    QDir(home.path()).mkpath(QStringLiteral(".config/Quilra"));
    QFile ini(home.filePath(QStringLiteral(".config/Quilra/Quilra ZQ Studio.ini")));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[quilra_zq]\nlibrary_last_path=" + folder.toUtf8() + "\nlibrary_places=" + folder.toUtf8() + "\n");
    return home.path();
}

void programScreen(benchmark::State& state, bool warm)
{
    if (!QFileInfo::exists(applicationPath())) {
        state.SkipWithError("build quilra-zq-studio first");
        return;
    }
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    QTemporaryDir home;
    const QString homePath = homeFor(home, plainFolder());
    QTemporaryDir warmCache;
    if (warm && !runProgram(homePath, warmCache.path(), display)) {
        state.SkipWithError("the first run showed no pictures");
        return;
    }
    double startMs = 0;
    for (auto _ : state) {
        QTemporaryDir coldCache;
        const std::optional<Run> run = runProgram(homePath, warm ? warmCache.path() : coldCache.path(), display);
        if (!run) {
            state.SkipWithError("no grid with pictures within 30 s");
            return;
        }
        state.SetIterationTime(run->gridToPicturesMs / 1000.0);
        startMs = run->startToPicturesMs;
    }
    state.counters["start_to_pictures_ms"] = startMs;
    state.counters["real_window"] = display ? 1 : 0;
    state.counters["thumbnails"] = double(QDir(warmCache.filePath(QStringLiteral("thumbnails/x-large"))).entryList(QDir::Files).size());
}

void BM_GalleryScreenRevisitNewRun(benchmark::State& state)
{
    programScreen(state, true);
}
BENCHMARK(BM_GalleryScreenRevisitNewRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_GalleryScreenFirstVisitNewRun(benchmark::State& state)
{
    programScreen(state, false);
}
BENCHMARK(BM_GalleryScreenFirstVisitNewRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

