// One full-size export of a 24-megapixel photo cropped to 4:5 with a seven-field caption
// and the built-in logo: with the pixel engine, masks and vignette, and with colour-matrix
// values only. Peak memory is the process's resident peak
// above what it held before the first export. BM_ComposeJpeg24MP_TwentyInARow runs 20
// exports one after the other and compares the resident peak of the last with the first's.
// BM_ComposeJpeg12MP_Whole exports a 12-megapixel 4:4:4 JPEG kept whole, which the export
// can take in one pass, each way (`way`: 0 as the renderer chooses, 1 in one pass, 2 staged)
// with every setting, the tone pass alone and sharpening alone (`settings` 0, 1, 2), on
// the cores the process has or (`oneCore`) pinned to one of them, its kernel pool of one
// thread, as under `taskset -c 0`.

#include "overlay/overlay_renderer.h"
#include "platform/async/worker_pool.h"
#include "platform/fonts/app_fonts.h"
#include "support/every_setting.h"
#include "support/photo_jpeg.h"

#include <QDir>

#include <sched.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using namespace quilra;

double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Starts a new resident peak (VmHWM) from what is resident now.
void resetResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU time of every thread of the process so far: on one core, what the export costs
// whatever else the machine runs.
double processCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peakResidentMiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

ExifData sevenFields()
{
    ExifData e;
    e.camera = QStringLiteral("Nikon Z 6II");
    e.lens = QStringLiteral("NIKKOR Z 24-70mm f/4 S");
    e.shutter = QStringLiteral("1/250 s");
    e.aperture = QStringLiteral("f/8");
    e.iso = QStringLiteral("ISO 100");
    e.focalLength = QStringLiteral("35 mm");
    e.dateTime = QStringLiteral("2024-05-01 10:24:13");
    return e;
}

void runExport(benchmark::State& state, const AdjustConfig& adjust)
{
    registerAppFonts();
    const QByteArray& source = bench::photoLikeJpeg(6000, 4000, 92);
    const CropConfig crop = CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait});
    const OverlayConfig overlay; // the seven default fields
    const WatermarkConfig logo = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const ExifData exif = sevenFields();
    const double before = statusMiB("VmRSS:");
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = OverlayRenderer::composeJpegNow(adjust, overlay, crop, exif, QStringLiteral("Morning walk"),
                                                               source, std::nullopt, logo);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["peakMiB"] = peakResidentMiB();
    state.counters["aboveStartMiB"] = peakResidentMiB() - before;
    state.SetLabel("3200x4000 JPEG, " + std::to_string(bytes / 1024) + " KiB");
}

void BM_ComposeJpeg24MP_TwentyInARow(benchmark::State& state)
{
    registerAppFonts();
    const QByteArray& source = bench::photoLikeJpeg(6000, 4000, 92);
    const CropConfig crop = CropConfig{}.copyWith({.preset = CropAspectPreset::instagramPortrait});
    const WatermarkConfig logo = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const ExifData exif = sevenFields();
    const AdjustConfig adjust = test::everySetting();
    double first = 0, last = 0, baseline = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            resetResidentPeak();
            if (i == 0)
                baseline = statusMiB("VmRSS:");
            const QByteArray out = OverlayRenderer::composeJpegNow(adjust, OverlayConfig{}, crop, exif,
                                                                   QStringLiteral("Morning walk"), source, std::nullopt, logo);
            benchmark::DoNotOptimize(out.constData());
            const double peak = statusMiB("VmHWM:");
            if (i == 0)
                first = peak;
            last = peak;
        }
    }
    state.counters["firstPeakMiB"] = first;
    state.counters["lastPeakMiB"] = last;
    state.counters["lastOverFirst"] = first > 0 ? last / first : 0;
    state.counters["residentBeforeMiB"] = baseline;
}

// Every thread of the process on one core, the first of those it has, and the kernel pool
// of one thread, as idealThreadCount gives under `taskset -c 0`, until the scope ends.
class OneCore {
public:
    OneCore() : _threads(kernelPool().maxThreadCount())
    {
        CPU_ZERO(&_all);
        sched_getaffinity(0, sizeof _all, &_all);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &_all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        pinAll(one);
        kernelPool().setMaxThreadCount(1);
    }
    ~OneCore()
    {
        kernelPool().setMaxThreadCount(_threads);
        pinAll(_all);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    static void pinAll(const cpu_set_t& cpus)
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks)
            sched_setaffinity(pid_t(task.toInt()), sizeof cpus, &cpus);
    }

    const int _threads;
    cpu_set_t _all;
};

void BM_ComposeJpeg12MP_Whole(benchmark::State& state)
{
    registerAppFonts();
    const QByteArray& source = bench::photoLikeJpeg(4000, 3000, 92); // 4:4:4, as the app writes
    AdjustConfig adjust = test::everySetting();
    const char* settings = "every setting";
    if (state.range(0) == 1) {
        adjust = AdjustConfig{};
        adjust.curveMidtones = 0.3;
        settings = "tone only";
    } else if (state.range(0) == 2) {
        adjust = AdjustConfig{};
        adjust.sharpness = 0.8;
        settings = "sharpening only";
    }
    const auto way = OverlayRenderer::ExportWay(state.range(1));
    const WatermarkConfig logo = WatermarkConfig{}.copyWith({.source = WatermarkSource::bundled});
    const ExifData exif = sevenFields();
    std::optional<OneCore> oneCore;
    if (state.range(2))
        oneCore.emplace();
    OverlayRenderer::setExportWay(way);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const QByteArray out = OverlayRenderer::composeJpegNow(adjust, OverlayConfig{}, CropConfig{}, exif,
                                                               QStringLiteral("Morning walk"), source, std::nullopt, logo);
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["processCpuMs"] = (processCpuMs() - cpuBefore) / double(state.iterations());
    OverlayRenderer::setExportWay(OverlayRenderer::ExportWay::chosen);
    const char* ways[] = {"as chosen", "one pass", "staged"};
    state.SetLabel(std::string("4000x3000 4:4:4, ") + settings + ", " + ways[state.range(1)] + ", "
                   + std::to_string(kernelPool().maxThreadCount()) + " kernel threads");
}

void BM_ComposeJpeg24MP(benchmark::State& state)
{
    runExport(state, test::everySetting());
}

void BM_ComposeJpeg24MP_CanvasOnly(benchmark::State& state)
{
    runExport(state, test::canvasSettings());
}

BENCHMARK(BM_ComposeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ComposeJpeg24MP_CanvasOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ComposeJpeg12MP_Whole)
    ->ArgNames({"settings", "way", "oneCore"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_ComposeJpeg24MP_TwentyInARow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
