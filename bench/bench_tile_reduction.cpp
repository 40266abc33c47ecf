// Gallery tiles and x-large thumbnails reduced from whole decodes of 12 MP photos:
//   BM_TileHeic12MP       one tile (and its x-large thumbnail) of a 4032 × 3024 HEIC that
//                         carries no thumbnail item, from the file: the decode, then both
//                         reductions, as the image service's workers run it
//   BM_TilePng12MP        the same for a 4000 × 3000 PNG
//   BM_TileJpeg24MP       the same for a 6000 × 4000 JPEG (decoded at a reduced DCT scale)
//   BM_TileHeicPhone      the same for a phone's HEIC among the fixtures (2566 × 3313, a grid
//                         of tiles, its thumbnail item too small to stand in)
//   BM_Thumbnail512       the x-large thumbnail alone, from the full decode of the HEIC (0),
//                         the PNG (1) or the phone's HEIC (2), by the workers' linear rule (0,
//                         as tiles were made before), by area averaging (1), and by area
//                         averaging with the tile made in the same pass (2, as tiles are made)
// Counters: `thumbnail_diff` and `tile_diff`, how far the x-large thumbnail and the tile are
// from an area-averaged reduction of the same full decode (the mean absolute difference over
// red, green and blue, in levels).

#include "features/library/tile_thumbnail.h"
#include "platform/codec/area_reduce.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/codec/resize.h"
#include "support/area_reference.h"
#include "support/colour_fixtures.h"
#include "support/heic_builder.h"
#include "support/photo_jpeg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>
#include <string>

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
        const QByteArray heic = test::encodeHeic(bench::photoLikeImage(4032, 3024), 0, nullptr, 85);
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

const QString& phoneHeic()
{
    static const QString path = [] {
        QString dir = qEnvironmentVariable("QUILRA_FIXTURES");
        if (dir.isEmpty())
            dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../shared/fixtures");
        const QString file = dir + QStringLiteral("/heif/IMG_5195.HEIC");
        return QFile::exists(file) ? file : QString();
    }();
    return path;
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

void BM_TileJpeg24MP(benchmark::State& state)
{
    static const QString path = written(QStringLiteral("photo.jpg"), bench::photoLikeJpeg(6000, 4000));
    tilesOf(state, path);
}
BENCHMARK(BM_TileJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_TileHeicPhone(benchmark::State& state)
{
    if (phoneHeic().isEmpty()) {
        state.SkipWithError("no fixtures (set QUILRA_FIXTURES)");
        return;
    }
    tilesOf(state, phoneHeic());
}
BENCHMARK(BM_TileHeicPhone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_Thumbnail512(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString& path = kind == 0 ? heicPhoto() : kind == 1 ? pngPhoto() : phoneHeic();
    if (path.isEmpty()) {
        state.SkipWithError("no HEVC encoder for libheif, or no fixtures");
        return;
    }
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const PixelImage full = test::decodedPicture(f.readAll());
    const QSize size(full.width(), full.height());
    const QSize box = reducedSize(size, 512);
    const QSize tile(320, int(std::lround(double(size.height()) * 320 / size.width())));
    const int rule = int(state.range(1));
    PixelImage thumbnail;
    for (auto _ : state) {
        if (rule == 0) {
            const LinearResize resize(full.width(), full.height(), box.width(), box.height());
            thumbnail = PixelImage::uninitialized(box.width(), box.height());
            resize.rows(full, thumbnail, 0, box.height());
        } else if (rule == 1) {
            thumbnail = reduceByArea(full, box.width(), box.height());
        } else {
            thumbnail = reduceByArea(full, {box, tile}).front();
        }
        benchmark::DoNotOptimize(thumbnail.constData());
    }
    state.counters["diff"] = test::meanChannelDifference(thumbnail, test::areaAveraged(full, box.width(), box.height()));
    const char* kinds[] = {"12 MP HEIC", "12 MP PNG", "phone HEIC"};
    const char* rules[] = {" linear", " area", " area with the tile"};
    state.SetLabel(std::string(kinds[kind]) + rules[rule]);
}
BENCHMARK(BM_Thumbnail512)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
