// The pixel engine on a generated 24-megapixel photo: the live preview (previewJpeg at
// 1600) and export's full-size apply, against the floor of decoding and re-encoding.
// CPU times add up every thread of the process: on a busy machine, CPU time / cores is
// the better guide to what a quiet machine with that many cores takes.

#include "domain/adjust_engine.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "support/bench_main.h"
#include "support/photo_jpeg.h"

#include <benchmark/benchmark.h>


using namespace quilra;

namespace {

AdjustConfig config(int preset)
{
    AdjustConfig c;
    if (preset == 0) {
        c.highlights = 0.005;
        return c;
    }
    c.curveBlacks = 0.08;
    c.curveShadows = 0.12;
    c.curveMidtones = 0.05;
    c.curveHighlights = -0.06;
    c.curveWhites = -0.04;
    if (preset == 1)
        return c;
    c.highlights = -0.45;
    c.shadows = 0.4;
    c.vibrance = 0.35;
    c.dehaze = 0.3;
    double v = 0.1;
    for (HslBand band : allHslBands()) {
        c.hsl[band] = {v, -v / 2, v / 3};
        v = -v * 1.2;
    }
    if (preset == 2)
        return c;
    c.texture = 0.4;
    c.clarity = 0.35;
    c.sharpness = 0.3;
    return c;
}

const PixelImage& decodedPhoto()
{
    static const PixelImage image = decode(bench::photoLikeJpeg()).value();
    return image;
}

void BM_PreviewJpeg(benchmark::State& state, int preset)
{
    const QByteArray& jpeg = bench::photoLikeJpeg();
    const AdjustConfig c = config(preset);
    for (auto _ : state)
        benchmark::DoNotOptimize(AdjustEngine::previewJpeg(jpeg, c, 1600));
}

void BM_ApplyFull(benchmark::State& state, int preset)
{
    const PixelImage& image = decodedPhoto();
    const AdjustConfig c = config(preset);
    for (auto _ : state)
        benchmark::DoNotOptimize(AdjustEngine::apply(image, c));
}

void BM_Floor(benchmark::State& state)
{
    const QByteArray& jpeg = bench::photoLikeJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJpeg(decode(jpeg).value(), 92));
}

// Export's pixel stage hands its result on as a JPEG of quality 95 that is decoded again:
// one after the other, and overlapped on two threads.
void BM_EncodeThenDecode95(benchmark::State& state)
{
    const PixelImage& image = decodedPhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(encodeJpeg(image, 95)).value());
}

void BM_RoundTrip95(benchmark::State& state)
{
    const PixelImage& image = decodedPhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(jpegRoundTrip(image, 95));
}

} // namespace

BENCHMARK(BM_EncodeThenDecode95)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RoundTrip95)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewJpeg, P0, 0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewJpeg, P1, 1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewJpeg, P2, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_PreviewJpeg, P3, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_ApplyFull, P2, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_ApplyFull, P3, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Make the inputs before any timing starts.
static const quilra::bench::SetUp makeInputs([] {
    bench::photoLikeJpeg();
    decodedPhoto();
});
