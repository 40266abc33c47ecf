// Gallery tiles and x-large thumbnails reduced from whole decodes of 12 MP photos:
//   BM_TileHeic12MP       one tile (and its x-large thumbnail) of a 4032 × 3024 HEIC that
//                         carries no thumbnail item, from the file: the decode, then both
//                         reductions, as the image service's workers run it
//   BM_TilePng12MP        the same for a 4000 × 3000 PNG
// Counters: `thumbnail_diff` and `tile_diff`, how far the x-large thumbnail and the tile are
// from an area-averaged reduction of the same full decode (the mean absolute difference over
// red, green and blue, in levels).

#include "features/library/tile_thumbnail.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "support/area_reference.h"
#include "support/colour_fixtures.h"
#include "support/heif_encode.h"
#include "support/photo_jpeg.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace quilra;

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString written(const QString& name, const QByteArray& bytes)
{
    const QString path = scratch().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the benchmark's photo");
    return path;
}

// The 12 MP HEIC, empty without an HEVC encoder.
const QString& heicPhoto()
{
    static const QString path = [] {
        const QByteArray heic = test::encodeHeic(bench::photoLikeImage(4032, 3024), 85);
        return heic.isEmpty() ? QString() : written(QStringLiteral("photo.heic"), heic);
    }();
    return path;
}

const QString& pngPhoto()
{
    static const QString path = [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(1);
        if (!writer.write(toQImage(bench::photoLikeImage(4000, 3000)).convertToFormat(QImage::Format_RGB888)))
            qFatal("cannot encode the benchmark PNG");
        return written(QStringLiteral("photo.png"), png);
    }();
    return path;
}

// How far `made` is from the area-averaged reduction of `full` to its size.
double fromReference(const QImage& made, const PixelImage& full)
{
    if (made.isNull())
        return 255.0;
    return test::meanChannelDifference(fromQImage(made), test::areaAveraged(full, made.width(), made.height()));
}

void tilesOf(benchmark::State& state, const QString& path)
{
    if (path.isEmpty()) {
        state.SkipWithError("no HEVC encoder for libheif");
        return;
    }
    TileThumbnail made;
    for (auto _ : state) {
        made = tileFromFile(path, 320);
        if (made.tile.isNull() || made.thumbnail.isNull()) {
            state.SkipWithError("no tile or no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(made);
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const PixelImage full = test::decodedPicture(f.readAll());
    state.counters["thumbnail_diff"] = fromReference(made.thumbnail, full);
    state.counters["tile_diff"] = fromReference(made.tile, full);
}

void BM_TileHeic12MP(benchmark::State& state)
{
    tilesOf(state, heicPhoto());
}
BENCHMARK(BM_TileHeic12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_TilePng12MP(benchmark::State& state)
{
    tilesOf(state, pngPhoto());
}
BENCHMARK(BM_TilePng12MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
