// Canvas side of the adjustments: the photo drawn through the colour matrix with local
// masks (the live preview's repaint on a slider tick), and the matrix over a 24 MP image.

#include "domain/adjust_math.h"
#include "platform/codec/qimage_bridge.h"
#include "support/photo_jpeg.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace quilra {
namespace {

QImage photoLike(int w, int h)
{
    return toQImage(bench::photoLikeImage(w, h)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

AdjustConfig fullMatrix()
{
    AdjustConfig c;
    c.exposure = 0.3;
    c.brightness = 0.1;
    c.contrast = 0.25;
    c.fade = 0.15;
    c.saturation = 0.2;
    c.warmth = -0.2;
    c.tint = 0.1;
    return c;
}

void BM_PhotoLayer(benchmark::State& state)
{
    const QImage photo = photoLike(1600, 1067);
    AdjustConfig config = fullMatrix();
    for (int i = 0; i < state.range(0); ++i) {
        LocalMask m = LocalMask::radial();
        m.centerX = 0.2 + 0.6 * (i % 4) / 3.0;
        m.centerY = i < 4 ? 0.3 : 0.7;
        m.radiusX = m.radiusY = 0.3;
        m.exposure = (i % 2) ? 0.4 : -0.3;
        m.warmth = 0.2;
        config.masks.push_back(m);
    }
    const QSizeF size(1200, 800);
    const QRectF source(photo.rect());
    QImage canvas(1200, 800, QImage::Format_ARGB32_Premultiplied);
    const auto paintOnce = [&] {
        QPainter p(&canvas);
        AdjustMath::photoPaint(config).drawImageRect(p, photo, source, size);
        AdjustMath::paintLocalMasks(p, config, photo, size, source);
    };
    paintOnce(); // the resampled base is cached from here on, as in the preview
    for (auto _ : state) {
        paintOnce();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PhotoLayer)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorMatrix24MP(benchmark::State& state)
{
    const QImage image = photoLike(6000, 4000);
    const ColorMatrixFilter filter = *AdjustMath::colorFilter(fullMatrix());
    QImage out;
    filter.apply(image, image.rect(), out);
    for (auto _ : state) {
        filter.apply(image, image.rect(), out);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_ColorMatrix24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quilra
