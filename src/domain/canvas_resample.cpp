#include "domain/canvas_resample.h"

#include "platform/async/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilra {

namespace {

// The source pixels that make one output pixel along one axis, with their weights.
struct Taps {
    std::vector<int> first; // first source index of output i
    std::vector<int> count; // number of source indices of output i
    std::vector<float> weights; // count[i] weights of output i, at offset[i]
    std::vector<int> offset;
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
    const double step = length / n;
    const auto edge = [limit](double v) { return std::clamp(static_cast<int>(std::floor(v)), 0, limit - 1); };
    for (int i = 0; i < n; ++i) {
        taps.offset[i] = static_cast<int>(taps.weights.size());
        int first = 0;
        int count = 0;
        if (step >= 1.0) {
            // Area average over [a, b), limited to the image.
            const double a = std::clamp(start + i * step, 0.0, static_cast<double>(limit));
            const double b = std::clamp(start + (i + 1) * step, 0.0, static_cast<double>(limit));
            if (b - a < 1e-9) {
                first = edge(a);
                count = 1;
                taps.weights.push_back(1.0f);
            } else {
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
            const double centre = start + (i + 0.5) * step - 0.5;
            const double base = std::floor(centre);
            const float t = static_cast<float>(centre - base);
            const int p0 = std::clamp(static_cast<int>(base), 0, limit - 1);
            const int p1 = std::clamp(static_cast<int>(base) + 1, 0, limit - 1);
            first = p0;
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

} // namespace

QImage resampleRect(const QImage& image, const QRectF& source, QSize size)
{
    if (image.isNull() || size.width() < 1 || size.height() < 1 || !(source.width() > 0) || !(source.height() > 0))
        return {};
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    if (isWholePixels(source.x()) && isWholePixels(source.y()) && std::lround(source.width()) == size.width()
        && std::lround(source.height()) == size.height()) {
        const QRect whole(static_cast<int>(std::lround(source.x())), static_cast<int>(std::lround(source.y())),
                          size.width(), size.height());
        if (whole == src.rect())
            return src;
        if (src.rect().contains(whole))
            return src.copy(whole);
    }

    const Taps columns = buildTaps(source.x(), source.width(), size.width(), src.width());
    const Taps rows = buildTaps(source.y(), source.height(), size.height(), src.height());

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const int spanStart = columns.low;
    const int span = (columns.high - columns.low) * 4;
    const int outWidth = size.width();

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
                if (k == 0) {
                    for (int j = 0; j < span; ++j)
                        a[j] = w * line[j];
                } else {
                    for (int j = 0; j < span; ++j)
                        a[j] += w * line[j];
                }
            }
            // Horizontal pass into the output row.
            uchar* o = out.scanLine(y);
            for (int x = 0; x < outWidth; ++x) {
                const float* wx = columns.weights.data() + columns.offset[x];
                const float* p = a + (columns.first[x] - spanStart) * 4;
                float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
                for (int k = 0; k < columns.count[x]; ++k, p += 4) {
                    c0 += wx[k] * p[0];
                    c1 += wx[k] * p[1];
                    c2 += wx[k] * p[2];
                    c3 += wx[k] * p[3];
                }
                o[4 * x + 0] = static_cast<uchar>(std::min(c0 + 0.5f, 255.0f));
                o[4 * x + 1] = static_cast<uchar>(std::min(c1 + 0.5f, 255.0f));
                o[4 * x + 2] = static_cast<uchar>(std::min(c2 + 0.5f, 255.0f));
                o[4 * x + 3] = static_cast<uchar>(std::min(c3 + 0.5f, 255.0f));
            }
        }
    }, 4);
    return out;
}

} // namespace quilra
