/*
 * Resamples a rectangle of a QImage to an exact output size as ARGB32_Premultiplied, one axis at a
 * time. buildTaps gives each output pixel, per axis, a run of source indices with weights: an area
 * average when shrinking, two bilinear taps when growing. Each output row sums its weighted source
 * rows into a float buffer that covers only the columns used, then sums columns of that buffer
 * into bytes. Opaque RGBA8888 input is read in place, with red and blue exchanged on output, and
 * pixel-aligned requests of the same size skip filtering.
 */
#include "domain/canvas_resample.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/qimage_bridge.h"

#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace quilra {

namespace {

// The source pixels that make one output pixel along one axis, with their weights.
struct Taps {
    std::vector<int> first; // first source index of output i
    std::vector<int> count; // number of source indices of output i
    std::vector<float> weights; // count[i] weights of output i, at offset[i]
    // Index in weights where output i's taps start; since count[i] varies per output, all taps
    // share one flat vector.
    std::vector<int> offset;
    // low and high bound the source pixels any tap reads, which limits both the opacity check and
    // the float row buffer in resampleRect.
    int low = 0; // smallest source index used
    int high = 0; // one past the largest source index used
};

// `start` and `length` are the source interval in source pixels, `n` the output size and
// `limit` the number of source pixels.
Taps buildTaps(double start, double length, int n, int limit)
{
    Taps taps;
    taps.first.resize(n);
    taps.count.resize(n);
    taps.offset.resize(n);
    taps.weights.reserve(static_cast<std::size_t>(n) * 3);
    taps.low = limit;
    taps.high = 0;
    // Source pixels per output pixel; 1 or more means shrinking or equal size, below 1 means
    // enlarging.
    const double step = length / n;
    // Maps a position to the pixel that contains it, clamped to the image, so positions beyond it
    // take the nearest edge pixel.
    const auto edge = [limit](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, limit - 1); };
    for (int i = 0; i < n; ++i) {
        taps.offset[i] = static_cast<int>(taps.weights.size());
        int first = 0;
        int count = 0;
        if (step >= 1.0) {
            // Area average over [a, b), limited to the image.
            const double a = std::clamp(start + i * step, 0.0, static_cast<double>(limit));
            const double b = std::clamp(start + (i + 1) * step, 0.0, static_cast<double>(limit));
            // The interval lies wholly outside the image and clamps to nothing (a = b = 0 for a
            // source left of the image), so the nearest edge pixel takes the full weight.
            if (b - a < 1e-9) {
                first = edge(a);
                count = 1;
                taps.weights.push_back(1.0f);
            } else {
                // Pixel k weighs by its overlap with [a, b), divided by the total so the weights
                // add to 1. Example: start 0, length 10, n 4 gives step 2.5; output 1 covers [2.5,
                // 5), and pixels 2, 3, 4 get 0.2, 0.4, 0.4.
                first = std::clamp(static_cast<int>(std::floor(a)), 0, limit - 1);
                const int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, limit - 1);
                double sum = 0;
                for (int k = first; k <= last; ++k)
                    sum += std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                for (int k = first; k <= last; ++k) {
                    const double w = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                    taps.weights.push_back(static_cast<float>(std::max(0.0, w) / sum));
                }
                count = last - first + 1;
            }
        } else {
            // The output pixel's centre in source coordinates, shifted half a pixel so source
            // pixel centres sit on integers. Example: start 0, length 2, n 4 gives step 0.5;
            // output 1 has centre 0.25, so pixels 0 and 1 take 0.75 and 0.25.
            const double centre = start + (i + 0.5) * step - 0.5;
            const double base = std::floor(centre);
            const float t = static_cast<float>(centre - base);
            const int p0 = std::clamp(static_cast<int>(base), 0, limit - 1);
            const int p1 = std::clamp(static_cast<int>(base) + 1, 0, limit - 1);
            first = p0;
            // At an edge both taps clamp to one pixel: in the example above, output 0 has centre
            // -0.25, so p0 and p1 are both 0.
            if (p1 == p0) {
                count = 1;
                taps.weights.push_back(1.0f);
            } else {
                count = 2;
                taps.weights.push_back(1.0f - t);
                taps.weights.push_back(t);
            }
        }
        taps.first[i] = first;
        taps.count[i] = count;
        taps.low = std::min(taps.low, first);
        taps.high = std::max(taps.high, first + count);
    }
    return taps;
}

bool isWholePixels(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

// `area` of an ARGB32_Premultiplied image, or of an opaque RGBA8888 one with red and blue
// exchanged, as a new ARGB32_Premultiplied image.
QImage copyArea(const QImage& src, const QRect& area, bool swapRedBlue)
{
    QImage out = newPooledQImage(area.width(), area.height(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int width = area.width();
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    parallelRows(area.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Source offsets follow the area's origin at 4 bytes per pixel; the caller only passes
            // areas inside src.
            const uchar* in = src.constScanLine(area.y() + y) + std::ptrdiff_t(area.x()) * 4;
            uchar* o = bits + y * stride;
            if (!swapRedBlue) {
                std::memcpy(o, in, std::size_t(width) * 4);
                continue;
            }
            // Bytes 0 and 2 exchange; green and alpha stay, and with alpha at 255 no
            // premultiplying is needed.
            for (int x = 0; x < width; ++x) {
                o[4 * x + 0] = in[4 * x + 2];
                o[4 * x + 1] = in[4 * x + 1];
                o[4 * x + 2] = in[4 * x + 0];
                o[4 * x + 3] = in[4 * x + 3];
            }
        }
    }, 32);
    return out;
}

} // namespace

// Scans the alpha byte of each pixel in the rectangle, with rows split across workers; each chunk
// stops once any chunk has cleared the flag.
bool opaqueIn(const QImage& image, int top, int bottom, int left, int right)
{
    // Where an RGBA8888 pixel keeps its alpha, and a 32-bit ARGB one on this machine.
    const int alpha = image.format() == QImage::Format_RGBA8888 || QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    std::atomic<bool> opaque{true};
    parallelRows(bottom - top, [&](int begin, int end) {
        for (int y = top + begin; y < top + end && opaque.load(std::memory_order_relaxed); ++y) {
            const uchar* line = image.constScanLine(y);
            // ANDing the alpha bytes leaves 255 only when every one is 255, so an empty column
            // range counts as opaque.
            uchar all = 255;
            for (int x = left; x < right; ++x)
                all &= line[4 * x + alpha];
            if (all != 255)
                opaque.store(false, std::memory_order_relaxed);
        }
    }, 64);
    return opaque.load();
}

QImage resampleRect(QImage&& image, const QRectF& source, QSize size)
{
    // Only the whole image at its own size can reuse the caller's pixels; anything else resamples
    // into a new image.
    const bool whole = !image.isNull() && source == QRectF(image.rect()) && size == image.size();
    // An image that shares its pixels with another copy must not be written, so it takes the
    // copying path too.
    if (!whole || !image.isDetached())
        return resampleRect(static_cast<const QImage&>(image), source, size);
    if (image.format() == QImage::Format_ARGB32_Premultiplied)
        return std::move(image);
    // Transparent RGBA8888 needs premultiplying and other formats need converting, so only opaque
    // RGBA8888 is changed in place.
    if (image.format() != QImage::Format_RGBA8888 || !opaqueIn(image, 0, image.height(), 0, image.width()))
        return resampleRect(static_cast<const QImage&>(image), source, size);
    // Opaque RGBA8888 is ARGB32_Premultiplied with red and blue exchanged.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    parallelRows(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uchar* p = bits + y * stride;
            for (int x = 0; x < width; ++x)
                std::swap(p[4 * x], p[4 * x + 2]);
        }
    }, 32);
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return std::move(image);
}

QImage resampleRect(const QImage& image, const QRectF& source, QSize size)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1 || !(source.width() > 0) || !(source.height() > 0))
        return {};
    // The taps are built first so that the opacity check below covers only the pixels they read.
    const Taps columns = buildTaps(source.x(), source.width(), size.width(), image.width());
    const Taps rows = buildTaps(source.y(), source.height(), size.height(), image.height());

    // A decoded photo (RGBA8888, opaque) is read in place; anything else is converted first.
    const bool swapRedBlue = image.format() == QImage::Format_RGBA8888 &&
                             opaqueIn(image, rows.low, rows.high, columns.low, columns.high);
    // A QImage copy shares its pixels, so src costs a pixel copy only when a conversion is needed.
    const QImage src = swapRedBlue || image.format() == QImage::Format_ARGB32_Premultiplied
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // Integer origin and unscaled size need no filtering. Example: a source of (10, 20, 100×50) at
    // size 100×50 is a plain copy of that area.
    if (isWholePixels(source.x()) && isWholePixels(source.y()) && std::lround(source.width()) == size.width()
        && std::lround(source.height()) == size.height()) {
        const QRect whole(static_cast<int>(std::lround(source.x())), static_cast<int>(std::lround(source.y())),
                          size.width(), size.height());
        // The request is the whole image, already in the output format, so src itself comes back,
        // still sharing the caller's pixels.
        if (whole == src.rect() && !swapRedBlue)
            return src;
        if (src.rect().contains(whole))
            return copyArea(src, whole, swapRedBlue);
    }

    QImage out = newPooledQImage(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // Byte width of the used column window; the float buffer covers only these columns, so column
    // indices are taken relative to spanStart.
    const int spanStart = columns.low;
    const int span = (columns.high - columns.low) * 4;
    const int outWidth = size.width();
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Output byte k takes accumulated channel order[k].
    const int order[4] = {swapRedBlue ? 2 : 0, 1, swapRedBlue ? 0 : 2, 3};

    parallelRows(size.height(), [&](int begin, int end) {
        std::vector<float> acc(static_cast<std::size_t>(span));
        float* a = acc.data();
        for (int y = begin; y < end; ++y) {
            // Vertical pass into one row of floats over the columns that are used.
            const int first = rows.first[y];
            const float* wy = rows.weights.data() + rows.offset[y];
            for (int k = 0; k < rows.count[y]; ++k) {
                const uchar* line = src.constScanLine(first + k) + spanStart * 4;
                const float w = wy[k];
                // The first tap overwrites, so the buffer needs no clearing between rows.
                if (k == 0) {
                    for (int j = 0; j < span; ++j)
                        a[j] = w * line[j];
                } else {
                    for (int j = 0; j < span; ++j)
                        a[j] += w * line[j];
                }
            }
            // Horizontal pass into the output row.
            uchar* o = bits + y * stride;
            for (int x = 0; x < outWidth; ++x) {
                const float* wx = columns.weights.data() + columns.offset[x];
                const float* p = a + (columns.first[x] - spanStart) * 4;
                float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                // c0 to c3 hold scanline bytes 0 to 3 in order, and order remaps them when red and
                // blue are exchanged.
                for (int k = 0; k < columns.count[x]; ++k, p += 4) {
                    c0 += wx[k] * p[0];
                    c1 += wx[k] * p[1];
                    c2 += wx[k] * p[2];
                    c3 += wx[k] * p[3];
                }
                const float c[4] = {c0, c1, c2, c3};
                // Weights are non-negative and add to 1, so sums stay near 0 to 255; adding 0.5
                // before truncating rounds to nearest, and min caps float overshoot.
                o[4 * x + 0] = static_cast<uchar>(std::min(c[order[0]] + 0.5f, 255.0f));
                o[4 * x + 1] = static_cast<uchar>(std::min(c[order[1]] + 0.5f, 255.0f));
                o[4 * x + 2] = static_cast<uchar>(std::min(c[order[2]] + 0.5f, 255.0f));
                o[4 * x + 3] = static_cast<uchar>(std::min(c[order[3]] + 0.5f, 255.0f));
            }
        }
    }, 4);
    return out;
}

} // namespace quilra
