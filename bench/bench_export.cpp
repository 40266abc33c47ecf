// One full-size export of a 24-megapixel photo cropped to 4:5 with a seven-field caption
// and the built-in logo: with the pixel engine, masks and vignette, and with colour-matrix
// values only. Peak memory is the process's resident peak
// above what it held before the first export. BM_ComposeJpeg24MP_TwentyInARow runs 20
// exports one after the other and compares the resident peak of the last with the first's.

#include "overlay/overlay_renderer.h"
#include "platform/fonts/app_fonts.h"
#include "support/every_setting.h"
#include "support/photo_jpeg.h"


#include <sys/resource.h>

#include <cstdio>
#include <fstream>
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
BENCHMARK(BM_ComposeJpeg24MP_TwentyInARow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
