// Decoding a 24-megapixel DNG through the RAW decoding channel, as the library's tiles
// (fast, 720) and the fullscreen viewer (full quality, 2560) ask for it.

#include "png_writer.h"
#include "raw_image_decoder.h"

#include "platform/channel/messenger.h"
#include "support/dng_builder.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace quilra;

const QString& dngPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        test::DngSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.previewWidth = 1620;
        spec.previewHeight = 1080;
        const QString p = dir.filePath(QStringLiteral("bench.dng"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(test::buildDng(spec)) < 0)
            qFatal("cannot write the benchmark DNG");
        return p;
    }();
    return path;
}

void BM_DecodeToPng(benchmark::State& state)
{
    const int maxEdge = int(state.range(0));
    const bool fast = state.range(1) != 0;
    const QString& path = dngPath();
    Messenger messenger;
    RawImageDecoder::register_(messenger);
    QSize size;
    qsizetype pngBytes = 0;
    for (auto _ : state) {
        bool done = false;
        MethodResult result;
        messenger.invoke(QString::fromLatin1(RawImageDecoder::channelName),
                         MethodCall{QStringLiteral("decodeToPng"), ValueMap{{"path", path}, {"maxEdge", maxEdge}, {"fast", fast}}},
                         [&](MethodResult r) {
                             result = std::move(r);
                             done = true;
                         });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!result.isSuccess()) {
            state.SkipWithError("decode failed");
            return;
        }
        pngBytes = result.value().toBytes().size();
        state.PauseTiming();
        size = QImage::fromData(result.value().toBytes(), "PNG").size();
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " PNG, "
                   + std::to_string(pngBytes / 1024) + " KiB");
}

BENCHMARK(BM_DecodeToPng)
    ->ArgNames({"maxEdge", "fast"})
    ->Args({720, 1})
    ->Args({2560, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The PNG step alone, on a 2560-pixel photo-like image: smooth light with sensor noise,
// which compresses far worse than the synthetic DNG's clean gradient.
void BM_EncodePng(benchmark::State& state)
{
    QImage image(2560, 1707, QImage::Format_RGB888);
    std::uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int base = c == 0 ? x * 255 / image.width() : c == 1 ? y * 255 / image.height() : 128;
                line[x * 3 + c] = uchar(std::clamp(base + int(seed >> 28) - 8, 0, 255));
            }
        }
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> png = writePng(image);
        if (!png) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = png->size();
    }
    state.SetLabel("2560x1707 RGB, " + std::to_string(bytes / 1024) + " KiB");
}

BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
