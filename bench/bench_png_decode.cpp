// Decoding PNGs as the App opens them: a 24-megapixel photo-like RGB image and a 16-bit
// RGBA one, upright and turned by the EXIF orientation, next to Qt's reader converting to
// RGBA (the previous way, for comparison).

#include "platform/codec/orientation.h"
#include "platform/codec/png_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/photo_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <benchmark/benchmark.h>

namespace {

using namespace quilra;

QByteArray encodePng(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(1);
    if (!writer.write(image))
        qFatal("cannot encode the benchmark PNG");
    return out;
}

// 0: 8-bit RGB, 1: 16-bit RGBA.
const QByteArray& photoPng(int kind)
{
    static const QByteArray rgb = encodePng(toQImage(bench::photoLikeImage(6000, 4000)).convertToFormat(QImage::Format_RGB888));
    static const QByteArray wide = encodePng(toQImage(bench::photoLikeImage(6000, 4000)).convertToFormat(QImage::Format_RGBA64));
    return kind == 0 ? rgb : wide;
}

void BM_PngDecode(benchmark::State& state)
{
    const QByteArray& png = photoPng(int(state.range(0)));
    const int orientation = int(state.range(1));
    for (auto _ : state) {
        PixelImage image = decodePng(png, orientation);
        benchmark::DoNotOptimize(image.constData());
    }
    state.SetLabel(state.range(0) == 0 ? "6000x4000 RGB8" : "6000x4000 RGBA16");
}
BENCHMARK(BM_PngDecode)->Args({0, 1})->Args({0, 6})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecodeWithQtReader(benchmark::State& state)
{
    const QByteArray& png = photoPng(int(state.range(0)));
    const int orientation = int(state.range(1));
    QImageReader::setAllocationLimit(2048); // megabytes: the 128 MB default refuses these
    for (auto _ : state) {
        QByteArray data = png;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        QImage image;
        reader.read(&image);
        PixelImage out = applyOrientation(fromQImage(image.convertToFormat(QImage::Format_RGBA8888)), orientation);
        benchmark::DoNotOptimize(out.constData());
    }
}
BENCHMARK(BM_PngDecodeWithQtReader)->Args({0, 1})->Args({0, 6})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
