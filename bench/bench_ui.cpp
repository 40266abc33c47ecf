// Frames of the editor's preview canvas: a 1600 × 1067 preview shown at 1200 × 800 with a
// caption, the built-in logo and two local masks, wired to a real workspace controller the
// way the workspace pane wires it.
//   BM_CanvasPaint         one full paint of the canvas (nothing kept from the last one)
//   BM_CanvasRepaintUnchanged  a repaint with nothing changed
//   BM_CropDragFrame       one pointer move of a crop pan: updateCrop, notify, sync, repaint
//   BM_MatrixSliderFrame   one exposure change: updateAdjust, notify, sync, repaint
//   BM_SliderDragRepaint   one value change of a 320 px AdjustSlider and its repaint
//   BM_AdjustSliderTick    one Exposure change through the Adjust tab of the whole editor
//                          screen: updateAdjust, notify, every sync (no repaint)
//
// BM_StartupToFirstFrame: the real program started offscreen with default settings and no
// stored library, from process start to the first painted frame of the shell.
// BM_StartupToLibraryGrid500: the same to the library grid of a stored 500-photo folder.

#include "data/settings_store.h"
#include "features/workspace/adjust_tab.h"
#include "features/library/image_service.h"
#include "features/workspace/preview_canvas.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_tools.h"
#include "platform/fonts/app_fonts.h"
#include "widgets/adjust_slider.h"
#include "support/bench_main.h"
#include "support/photo_jpeg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <exception>
#include <memory>
#include <optional>

namespace quilra {
namespace {

// Runs the event loop until `task` has finished.
QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<bool> done, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

void awaitTask(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    auto error = std::make_shared<std::exception_ptr>();
    auto driver = drive(std::move(task), done, error);
    while (!*done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (*error)
        std::rethrow_exception(*error);
}

QCoro::Task<> loadStore(std::optional<SettingsStore>* out)
{
    out->emplace(co_await SettingsStore::load());
}

LocalMask mask(LocalMaskKind kind, double exposure)
{
    LocalMask m = kind == LocalMaskKind::radial ? LocalMask::radial() : LocalMask::linear();
    m.exposure = exposure;
    m.warmth = 0.2;
    return m;
}

// The editor as far as the canvas is concerned: the controller with one photo open, and the
// canvas synced on every notify.
struct Editor {
    QTemporaryDir dir;
    std::optional<SettingsStore> store;
    std::unique_ptr<WorkspaceController> controller;
    std::unique_ptr<PreviewCanvas> canvas;
    bool cropEditing = false;

    Editor()
    {
        registerAppFonts();
        SettingsStore::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
        awaitTask(loadStore(&store));
        controller = std::make_unique<WorkspaceController>(*store);
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bench::photoLikeJpeg(1600, 1067));
        file.close();
        awaitTask(controller->openPaths({path}, 0));
        awaitTask(controller->useBundledWatermark());
        awaitTask(controller->updateOverlay(controller->overlay().copyWith(
            {.captionOpacity = 0.45, .notes = QStringLiteral("Lake at dusk, the last light on the far shore")})));
        AdjustConfig adjust = controller->adjust();
        adjust.exposure = 0.2;
        adjust.masks = {mask(LocalMaskKind::radial, 0.4), mask(LocalMaskKind::linear, -0.3)};
        awaitTask(controller->updateAdjust(adjust));

        canvas = std::make_unique<PreviewCanvas>();
        canvas->resize(1200, 800);
        WorkspaceController& c = *controller;
        canvas->setOnCropChanged([&c](const CropConfig& crop) { c.run(c.updateCrop(crop), "crop"); });
        canvas->setOnWatermarkChanged([&c](const WatermarkConfig& w) { c.run(c.updateWatermark(w), "watermark"); });
        QObject::connect(&c, &WorkspaceController::changed, canvas.get(), [this] { sync(); });
        sync();
        canvas->show();
        QCoreApplication::processEvents();
    }

    void sync()
    {
        const WorkspaceController& c = *controller;
        PreviewCanvas::Inputs in;
        in.image = c.previewImage();
        if (const auto current = c.current()) {
            in.exif = current->exif;
            in.notes = current->notes.isEmpty() ? c.overlay().notes : current->notes;
        }
        in.overlay = c.overlay();
        in.crop = c.crop();
        in.adjust = c.adjust();
        in.watermark = c.watermark();
        in.watermarkImage = c.watermarkImage();
        in.cropEditing = cropEditing;
        in.logoDragAllowed = !cropEditing && c.watermark().source != WatermarkSource::none;
        canvas->setInputs(std::move(in));
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, canvas->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }
};

std::unique_ptr<Editor>& editor()
{
    static std::unique_ptr<Editor> e;
    return e;
}

void BM_CanvasPaint(benchmark::State& state)
{
    Editor& e = *editor();
    e.cropEditing = false;
    e.sync();
    e.canvas->repaint();
    // The notes alternate between two texts of one length, so every repaint paints the whole
    // picture anew instead of copying the canvas's kept layer.
    PreviewCanvas::Inputs a = e.canvas->inputs();
    PreviewCanvas::Inputs b = a;
    b.notes.append(QLatin1Char('.'));
    a.notes.append(QLatin1Char(','));
    bool flip = false;
    for (auto _ : state) {
        e.canvas->setInputs((flip = !flip) ? a : b);
        e.canvas->repaint();
    }
    state.counters["canvas_w"] = e.canvas->canvasRect().width();
    e.sync();
}
BENCHMARK(BM_CanvasPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A repaint that changes nothing (an expose): the kept layer is copied.
void BM_CanvasRepaintUnchanged(benchmark::State& state)
{
    Editor& e = *editor();
    e.cropEditing = false;
    e.sync();
    e.canvas->repaint();
    for (auto _ : state)
        e.canvas->repaint();
}
BENCHMARK(BM_CanvasRepaintUnchanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_CropDragFrame(benchmark::State& state)
{
    Editor& e = *editor();
    e.cropEditing = true;
    awaitTask(e.controller->updateCrop(
        CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait, .zoom = 1.6})));
    e.canvas->repaint();
    const QPointF start = e.canvas->canvasRect().center();
    e.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so the crop never settles against an edge.
        const double dx = (step++ % 20 < 10) ? 4 : -4;
        e.mouse(QEvent::MouseMove, start + QPointF(dx * (step % 10), 0), Qt::LeftButton);
        e.canvas->repaint();
    }
    e.mouse(QEvent::MouseButtonRelease, start, Qt::NoButton);
    e.cropEditing = false;
    e.sync();
}
BENCHMARK(BM_CropDragFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MatrixSliderFrame(benchmark::State& state)
{
    Editor& e = *editor();
    e.cropEditing = false;
    e.sync();
    e.canvas->repaint();
    int step = 0;
    for (auto _ : state) {
        AdjustConfig adjust = e.controller->adjust();
        adjust.exposure = 0.2 + 0.01 * (step++ % 30);
        e.controller->run(e.controller->updateAdjust(adjust), "adjust");
        e.canvas->repaint();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_MatrixSliderFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

const bench::SetUp setUp([] {
    editor() = std::make_unique<Editor>();
    // Widgets must go before the application does.
    qAddPostRoutine([] { editor().reset(); });
});

// One value change of a 320 px slider while dragging, then its repaint into a backing
// image (what the window system would flush). Arg: 1 with a tone gradient.
void BM_SliderDragRepaint(benchmark::State& state)
{
    AdjustSlider slider;
    slider.setLabel(QStringLiteral("Exposure"));
    slider.setRange(-1, 1);
    slider.setTone(state.range(0) != 0 ? AdjustSliderTone::Warmth : AdjustSliderTone::Plain);
    slider.resize(320, slider.sizeHint().height());
    QImage target(slider.size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        const double v = -1.0 + 2.0 * ((i++ * 37) % 1000) / 1000.0;
        slider.setValueAndText(v, QString::number(qRound(v * 100)));
        target.fill(Qt::transparent);
        slider.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_SliderDragRepaint)->Arg(0)->Arg(1)->ArgName("tone")->Unit(benchmark::kMicrosecond);

QString applicationPath()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../quilra-zq-studio")).absoluteFilePath();
}

// Starts the real program on `platform` with `home` as its home and the start-up probe on.
void startProbed(QProcess& app, const QString& program, const QString& home, const QString& platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QUILRA_ANNOUNCE_FIRST_FRAME"), QStringLiteral("1"));
    app.setProcessEnvironment(env);
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(program, {});
}

void stopProbed(QProcess& app)
{
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    app.waitForFinished(10000);
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    const QString program = applicationPath();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("build quilra-zq-studio first");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess app;
        QElapsedTimer clock;
        clock.start();
        startProbed(app, program, home.path(), QStringLiteral("offscreen"));
        bool seen = false;
        while (!seen && app.waitForReadyRead(10000))
            seen = app.readAllStandardOutput().contains("first-frame");
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        stopProbed(app);
        if (!seen) {
            state.SkipWithError("no first frame within 10 s");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// BM_StartupToLibraryGrid500: the real program with a stored last folder of 500 photos
// (3000 × 2000 JPEGs), from process start to the library grid's first frame with tiles;
// `pictures_ms` is when every visible tile first shows its picture. In a real window when
// DISPLAY is set (run it under xvfb-run), offscreen otherwise.
void BM_StartupToLibraryGrid500(benchmark::State& state)
{
    const QString program = applicationPath();
    if (!QFileInfo::exists(program)) {
        state.SkipWithError("build quilra-zq-studio first");
        return;
    }
    QTemporaryDir photos;
    const QByteArray& jpeg = bench::photoLikeJpeg(3000, 2000);
    for (int i = 0; i < 500; ++i) {
        QFile file(photos.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            state.SkipWithError("could not write the photos");
            return;
        }
    }
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    double picturesMs = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral(".config/Quilra"));
        QFile ini(home.filePath(QStringLiteral(".config/Quilra/Quilra ZQ Studio.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            state.SkipWithError("could not write the settings");
            return;
        }
        ini.write("[quilra_zq]\nlibrary_last_path=" + photos.path().toUtf8() + "\nlibrary_places=" +
                  photos.path().toUtf8() + "\n");
        ini.close();
        QProcess app;
        QElapsedTimer clock;
        clock.start();
        startProbed(app, program, home.path(), display ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        QByteArray out;
        double gridSeconds = 0;
        while (!out.contains("grid-pictures") && app.waitForReadyRead(20000)) {
            out += app.readAllStandardOutput();
            if (gridSeconds == 0 && out.contains("grid-frame"))
                gridSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
        picturesMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        stopProbed(app);
        if (gridSeconds == 0 || !out.contains("grid-pictures")) {
            state.SkipWithError("no grid with pictures within 20 s");
            return;
        }
        state.SetIterationTime(gridSeconds);
    }
    state.counters["pictures_ms"] = picturesMs;
    state.counters["real_window"] = display ? 1 : 0;
}
BENCHMARK(BM_StartupToLibraryGrid500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// BM_TileDecode320: one gallery tile's decode of a 24 MP camera JPEG at 320 wide, as the
// image service runs it on its pool (reduced DCT decode, then the last step to 320).
void BM_TileDecode320(benchmark::State& state)
{
    const QByteArray& jpeg = bench::photoLikeJpeg(6000, 4000);
    for (auto _ : state) {
        QImage tile = ImageService::decodeAtWidth(jpeg, 320);
        if (tile.width() != 320) {
            state.SkipWithError("the tile was not decoded at 320 wide");
            return;
        }
        benchmark::DoNotOptimize(tile);
    }
}
BENCHMARK(BM_TileDecode320)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quilra

namespace quilra {
namespace {

// One Exposure value change from the Adjust tab's slider, as a drag step makes it, in the
// whole editor: a WorkspaceScreen with the Adjust tool open on its own controller (one photo,
// the built-in logo, two masks). The tab's updateAdjust, the notify and every listener's sync
// (screen, canvas, tab), without a repaint.
void BM_AdjustSliderTick(benchmark::State& state)
{
    Editor& e = *editor();
    WorkspaceController controller(*e.store);
    awaitTask(controller.openPaths({e.dir.filePath(QStringLiteral("photo.jpg"))}, 0));
    awaitTask(controller.useBundledWatermark());
    AdjustConfig adjust = controller.adjust();
    adjust.exposure = 0.2;
    adjust.masks = {mask(LocalMaskKind::radial, 0.4), mask(LocalMaskKind::linear, -0.3)};
    awaitTask(controller.updateAdjust(adjust));

    auto screen = std::make_unique<WorkspaceScreen>(controller);
    screen->resize(1366, 860);
    screen->show();
    screen->selectTool(adjustToolId);
    LabeledSlider* exposure = nullptr;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        exposure = screen->findChild<LabeledSlider*>(QStringLiteral("adjustExposure"));
        const auto* stage = screen->findChild<StageArea*>(QStringLiteral("stageArea"));
        if (exposure && exposure->isVisible() && stage && !stage->animating() && !controller.previewImage().isNull())
            break;
    }
    if (!exposure || !exposure->isVisible()) {
        state.SkipWithError("the Adjust tab was not shown");
        return;
    }
    int notifies = 0;
    QObject::connect(&controller, &WorkspaceController::changed, screen.get(), [&] { ++notifies; });
    int step = 0;
    for (auto _ : state)
        Q_EMIT exposure->valueChanged(0.2 + 0.01 * (step++ % 30));
    if (notifies < step || exposure->valueText() != adjustValueText(controller.adjust().exposure, true))
        state.SkipWithError("the change did not go through the controller and back");
    QCoreApplication::processEvents();
    screen.reset();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_AdjustSliderTick)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
} // namespace quilra
