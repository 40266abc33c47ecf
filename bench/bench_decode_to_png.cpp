// Decoding a 24-megapixel DNG through the RAW decoding channel, as the library's tiles
// (fast, 720) and the fullscreen viewer (full quality, 2560) ask for it.

#include "png_writer.h"
#include "raw_image_decoder.h"

#include "platform/channel/messenger.h"
#include "support/dng_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace {

using namespace quilra;

// Writes a 6000x4000 DNG with a 1620x1080 preview on the first call and returns its path on every
// later call, so all three benchmarks that call it decode the same file.
const QString& dngPath()
{
    // The directory is static so that it outlives the path: a QTemporaryDir local to the lambda
    // would delete the file as soon as the lambda returned.
    static QTemporaryDir dir;
    static const QString path = [] {
        test::DngParams spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.previewWidth = 1620;
        spec.previewHeight = 1080;
        const QString p = dir.filePath(QStringLiteral("bench.dng"));
        QFile file(p);
        // qFatal ends the process, so no benchmark ever runs against a file that was not written.
        if (!file.open(QIODevice::WriteOnly) || file.write(test::buildDng(spec)) < 0)
            qFatal("cannot write the benchmark DNG");
        return p;
    }();
    return path;
}

// range(0) is the longest edge asked for and a non-zero range(1) selects the fast path. Each
// iteration posts one decodeToPng call and then spins the Qt event loop until its reply arrives,
// so the time covers the whole round trip through the channel.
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
        // The reply reaches the callback only through the event loop, so the iteration waits here,
        // blocking between events, until the callback has set done.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A failed decode marks the benchmark as skipped and leaves at once, so no timing is
        // reported for it.
        if (!result.isSuccess()) {
            state.SkipWithError("decode failed");
            return;
        }
        pngBytes = result.value().toBytes().size();
        // The PNG is decoded again only to read its dimensions for the label, and the paused timer
        // keeps that work out of the measurement.
        state.PauseTiming();
        size = QImage::fromData(result.value().toBytes(), "PNG").size();
        state.ResumeTiming();
    }
    // The label uses the values from the last iteration, and the KiB figure truncates: a
    // 1,500-byte PNG shows as 1 KiB.
    state.SetLabel(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " PNG, "
                   + std::to_string(pngBytes / 1024) + " KiB");
}

BENCHMARK(BM_DecodeToPng)
    ->ArgNames({"maxEdge", "fast"})
    ->Args({720, 1})
    ->Args({2560, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A cheap EXIF read while every core runs a full decode (the library's EXIF pass beside
// open fullscreen views): the read should not wait for the decodes. `decodes` is how many
// full decodes are kept in flight, 0 for the idle baseline.
void BM_ReadExifUnderDecodeLoad(benchmark::State& state)
{
    const int decodes = int(state.range(0));
    const QString& path = dngPath();
    Messenger messenger;
    RawImageDecoder::register_(messenger);
    const QString channel = QString::fromLatin1(RawImageDecoder::channelName);
    bool stopping = false;
    int inFlight = 0;
    // Each decode's callback starts the next one until stopping is set, so `decodes` calls stay in
    // flight for the whole run, and inFlight counts them so the teardown can wait for them. The
    // std::function is captured by reference so that the lambda can call itself.
    std::function<void()> startDecode = [&] {
        ++inFlight;
        messenger.invoke(channel,
                         MethodCall{QStringLiteral("decodeToPng"), ValueMap{{"path", path}, {"maxEdge", 2560}, {"fast", false}}},
                         [&](MethodResult) {
                             --inFlight;
                             if (!stopping)
                                 startDecode();
                         });
    };
    for (int i = 0; i < decodes; ++i)
        startDecode();
    // Let the decodes get going before the first read.
    QElapsedTimer warmUp;
    warmUp.start();
    // When decodes is 0 the warm-up is skipped. Otherwise events are processed for up to 300 ms,
    // in slices of at most 50 ms, so the decodes that finish meanwhile are started again.
    while (decodes > 0 && warmUp.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        bool done = false;
        qsizetype keys = 0;
        // Only the number of keys in the reply map is kept. The timed span is the whole readExif
        // round trip, made while the decodes keep running.
        messenger.invoke(channel, MethodCall{QStringLiteral("readExif"), ValueMap{{"path", path}}}, [&](MethodResult r) {
            keys = qsizetype(r.value().toMap().size());
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // An empty map counts as a failed read. The loop uses break rather than return so that the
        // teardown below still drains the decodes.
        if (keys == 0) {
            state.SkipWithError("no EXIF read");
            break;
        }
    }
    // Setting stopping first stops the callbacks from refilling, and waiting until inFlight is 0
    // keeps any callback that uses this frame's locals from running after the function returns.
    stopping = true;
    while (inFlight > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

BENCHMARK(BM_ReadExifUnderDecodeLoad)
    ->ArgNames({"decodes"})
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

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
                // A fixed-seed linear congruential step gives the same noise on every run. Its top
                // 4 bits (seed >> 28, 0 to 15) minus 8 shift each channel by -8 to +7 before
                // clamping.
                seed = seed * 1664525u + 1013904223u;
                // Red ramps across x, green down y, and blue stays at 128. For example, at x =
                // 1280 red's base is 1280 * 255 / 2560 = 127.
                const int base = c == 0 ? x * 255 / image.width() : c == 1 ? y * 255 / image.height() : 128;
                line[x * 3 + c] = uchar(std::clamp(base + int(seed >> 28) - 8, 0, 255));
            }
        }
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        // An empty optional means encoding failed, and the benchmark is then skipped.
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
