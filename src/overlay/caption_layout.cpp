/*
 * Lays out caption text and draws it, with an optional blurred shadow. The constructor lays the
 * text out at a 64-pixel reference font size, with the wrap width divided by the scale, and
 * records its extent; draw scales the painter back to the requested size. drawShadow renders the
 * glyphs into an offscreen image at device resolution and blurs its alpha with a separable
 * Gaussian, run row by row in parallel. It then tints the blur with the shadow color and draws it
 * back.
 */
#include "overlay/caption_layout.h"

#include "platform/async/worker_pool.h"

#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quilra {

namespace {

// The size the text is laid out at before it is scaled.
constexpr int referencePixels = 64;

// Blurs the alpha plane in place along rows then columns with a Gaussian of `sigma` pixels.
void blurAlpha(std::vector<float>& plane, int width, int height, double sigma)
{
    // A zero or negative sigma leaves the plane as it is.
    if (sigma <= 0 || width <= 0 || height <= 0)
        return;
    // The kernel reaches three sigma and is at least one pixel wide; e.g. sigma 2 gives radius 6
    // and 13 weights, normalized to sum to 1.
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<float> weights(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        weights[static_cast<std::size_t>(i + radius)] = static_cast<float>(w);
        sum += w;
    }
    for (float& w : weights)
        w = static_cast<float>(w / sum);

    // The horizontal pass writes into a separate buffer, and the vertical pass reads that buffer
    // while writing back into plane, so neither pass reads values it has already overwritten.
    std::vector<float> pass(plane.size());
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* in = plane.data() + std::ptrdiff_t(y) * width;
            float* out = pass.data() + std::ptrdiff_t(y) * width;
            for (int x = 0; x < width; ++x) {
                float acc = 0;
                // Taps past the edge are dropped, not renormalized, so coverage fades toward the
                // borders.
                const int lo = std::max(-radius, -x);
                const int hi = std::min(radius, width - 1 - x);
                for (int k = lo; k <= hi; ++k)
                    acc += weights[static_cast<std::size_t>(k + radius)] * in[x + k];
                out[x] = acc;
            }
        }
    });
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = plane.data() + std::ptrdiff_t(y) * width;
            // Each row is zeroed and then summed from the neighbouring rows of pass; rows can run
            // in parallel because each writes only its own row.
            std::fill(out, out + width, 0.0f);
            const int lo = std::max(-radius, -y);
            const int hi = std::min(radius, height - 1 - y);
            for (int k = lo; k <= hi; ++k) {
                const float w = weights[static_cast<std::size_t>(k + radius)];
                const float* in = pass.data() + std::ptrdiff_t(y + k) * width;
                for (int x = 0; x < width; ++x)
                    out[x] += w * in[x];
            }
        }
    });
}

// Device pixels per canvas pixel under the painter's transform (1 for a plain image canvas).
double deviceScale(const QPainter& canvas)
{
    const QTransform t = canvas.deviceTransform();
    // The square root of the determinant's magnitude gives the area scale; e.g. a painter scaled
    // by 2 has determinant 4 and scale 2. Degenerate or non-finite transforms fall back to 1.
    const double s = std::sqrt(std::abs(t.determinant()));
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

} // namespace

CaptionLayout::CaptionLayout(const QString& text, QFont font, double fontSize, double maxWidth, double lineHeight)
{
    // Example: font size 32 gives a scale of 0.5, and a 400-pixel maxWidth becomes an 800-pixel
    // line at the reference size.
    _scale = fontSize / referencePixels;
    font.setPixelSize(referencePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);

    QString paragraph = text;
    // Newlines become Unicode line separators, so QTextLayout breaks lines inside one paragraph.
    paragraph.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout.setText(paragraph);
    _layout.setFont(font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    _layout.setTextOption(option);

    const double lineWidth = std::max(0.0, maxWidth / _scale);
    // lineHeight is a multiple of the font size; e.g. 1.25 gives an 80-pixel line box at the
    // reference size.
    const double lineBox = lineHeight * referencePixels;
    _layout.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = _layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        // The extra leading of the line box is shared evenly above and below the glyphs.
        const double glyphs = line.ascent() + line.descent();
        line.setPosition(QPointF(0, i * lineBox + (lineBox - glyphs) / 2));
        _width = std::max(_width, line.naturalTextWidth());
        // The height is the number of lines times the line box, in reference pixels.
        _height = (i + 1) * lineBox;
    }
    _layout.endLayout();
}

void CaptionLayout::draw(QPainter& canvas, const QPointF& topLeft, const QColor& color) const
{
    canvas.save();
    canvas.translate(topLeft);
    // Scaling after the translate keeps topLeft in canvas units while the reference-size layout is
    // shrunk or grown to the font size.
    canvas.scale(_scale, _scale);
    canvas.setPen(color);
    _layout.draw(&canvas, QPointF(0, 0));
    canvas.restore();
}

void CaptionLayout::drawShadow(QPainter& canvas, const QPointF& topLeft, const QColor& color, const QPointF& offset,
                               double blurRadius) const
{
    if (_height <= 0 || color.alpha() == 0)
        return;
    const double k = deviceScale(canvas);
    // The blur radius becomes sigma as 0.57735 times the radius plus 0.5; e.g. radius 10 gives
    // sigma about 6.27 and a margin of 20 pixels.
    const double sigma = blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0;
    const double margin = std::ceil(3 * sigma) + 1;
    // The shadow's area in canvas pixels, then its raster in device pixels.
    const QRectF area(topLeft.x() + offset.x() - margin, topLeft.y() + offset.y() - margin, width() + 2 * margin,
                      height() + 2 * margin);
    // k scales the raster to device pixels, so a high-DPI canvas gets a shadow at full resolution.
    const int w = static_cast<int>(std::ceil(area.width() * k));
    const int h = static_cast<int>(std::ceil(area.height() * k));
    if (w <= 0 || h <= 0)
        return;

    QImage coverage(w, h, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter glyphs(&coverage);
        glyphs.setRenderHint(QPainter::Antialiasing);
        glyphs.setRenderHint(QPainter::TextAntialiasing);
        glyphs.scale(k, k);
        // The glyphs are drawn at the margin so the blur has room to spread inside the image.
        draw(glyphs, QPointF(margin, margin), Qt::black);
    }
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = static_cast<float>(qAlpha(row[x])) / 255.0f;
    }
    // Sigma is scaled by k so the blur keeps the same width in canvas units.
    blurAlpha(alpha, w, h, sigma * k);

    const double r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(coverage.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The output is premultiplied: each channel is multiplied by cover, which combines the
            // blurred coverage with the color's alpha.
            const double cover = std::clamp(double(alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)]), 0.0, 1.0) * a;
            row[x] = qRgba(static_cast<int>(std::lround(r * cover * 255)), static_cast<int>(std::lround(g * cover * 255)),
                           static_cast<int>(std::lround(b * cover * 255)), static_cast<int>(std::lround(cover * 255)));
        }
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The device-resolution image is drawn back into the canvas-unit area, w/k by h/k in size.
    canvas.drawImage(QRectF(area.topLeft(), QSizeF(w / k, h / k)), coverage);
    canvas.restore();
}

} // namespace quilra
