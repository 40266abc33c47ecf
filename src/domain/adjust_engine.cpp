#include "domain/adjust_engine.h"

#include "domain/worker_request.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/convolution.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quilra {

namespace {

constexpr float lumaR = 0.2126f;
constexpr float lumaG = 0.7152f;
constexpr float lumaB = 0.0722f;

// Entries of the linear-to-sRGB table over 0..1 (interpolated): within 0.005 of a level.
constexpr int gammaSteps = 4096;

struct BandShape {
    float centre;
    float halfWidth;
};

constexpr BandShape bandShapes[hslBandCount] = {
    {0, 32}, {30, 28}, {60, 28}, {120, 48}, {180, 36}, {225, 40}, {280, 34}, {320, 34},
};

inline float clamp01(float v)
{
    return v < 0.f ? 0.f : v > 1.f ? 1.f : v;
}

// Rounds a value of 0..255 to the nearest integer, halves up.
inline std::uint8_t toByte(float v)
{
    return std::uint8_t(v + 0.5f);
}

struct Tables {
    float linear[256];
    float gamma[gammaSteps + 2];

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            linear[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i <= gammaSteps + 1; ++i) {
            const double c = std::min(1.0, double(i) / gammaSteps);
            gamma[i] = float(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

struct AdjustEngine::ToneSettings {
    bool transfer = false;   // highlights or shadows: work in linear light
    bool highlightsOn = false;
    bool shadowsOn = false;
    bool vibranceOn = false;
    bool curveOn = false;
    bool hslOn = false;
    bool dehazeOn = false;
    float highlights = 0;
    float shadows = 0;
    float vibrance = 0;
    float dehaze = 0;
    float curve[256] = {};
    std::uint8_t curveBytes[256] = {};
    struct Band {
        float centre, halfWidth, hue, saturation, luminance;
    };
    Band bands[hslBandCount] = {};
    int bandCount = 0;
};

// ---- per-pixel pieces ----

float AdjustEngine::_smoothstep(float t)
{
    return t * t * (3.f - 2.f * t);
}

float AdjustEngine::_toGamma(float c)
{
    if (c >= 1.f)
        return 1.f;
    if (c <= 0.f)
        return 0.f;
    const float* g = tables().gamma;
    const float pos = c * gammaSteps;
    const int i = int(pos);
    const float f = pos - float(i);
    return g[i] + f * (g[i + 1] - g[i]);
}

AdjustEngine::Hsl AdjustEngine::_rgbToHsl(float r, float g, float b)
{
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float l = (mx + mn) * 0.5f;
    const float d = mx - mn;
    if (std::fabs(d) < 1e-9f)
        return {0.f, 0.f, l};
    const float s = l > 0.5f ? d / (2.f - mx - mn) : d / (mx + mn);
    float h;
    if (mx == r)
        h = ((g - b) / d + (g < b ? 6.f : 0.f)) / 6.f;
    else if (mx == g)
        h = ((b - r) / d + 2.f) / 6.f;
    else
        h = ((r - g) / d + 4.f) / 6.f;
    return {h, s, l};
}

void AdjustEngine::_hslToRgb(const Hsl& hsl, float& r, float& g, float& b)
{
    const float l = hsl.l;
    const float s = hsl.s;
    if (s <= 1e-9f) {
        r = g = b = l;
        return;
    }
    const float q = l < 0.5f ? l * (1.f + s) : l + s - l * s;
    const float p = 2.f * l - q;
    const auto f = [p, q](float t) {
        if (t < 0.f)
            t += 1.f;
        if (t > 1.f)
            t -= 1.f;
        if (t < 1.f / 6.f)
            return p + 6.f * (q - p) * t;
        if (t < 0.5f)
            return q;
        if (t < 2.f / 3.f)
            return p + 6.f * (q - p) * (2.f / 3.f - t);
        return p;
    };
    r = f(hsl.h + 1.f / 3.f);
    g = f(hsl.h);
    b = f(hsl.h - 1.f / 3.f);
}

float AdjustEngine::_triangular(float x, float width)
{
    return x < width ? 1.f - x / width : 0.f;
}

// Rescales the distance of each channel from the lightness: the same as converting to HSL,
// changing only the saturation and converting back, without the hue.
static inline void rescaleSaturation(float l, float s, float newS, float& r, float& g, float& b)
{
    const float k = newS / s;
    r = l + (r - l) * k;
    g = l + (g - l) * k;
    b = l + (b - l) * k;
}

void AdjustEngine::_applyVibrance(float v, float& r, float& g, float& b)
{
    const Hsl x = _rgbToHsl(r, g, b);
    float dist = std::fabs(360.f * x.h - 25.f);
    if (dist > 180.f)
        dist = 360.f - dist;
    const float skin = std::clamp(1.f - 0.65f * _triangular(dist, 35.f), 0.25f, 1.f);
    const float a = 0.95f * v * clamp01(1.f - x.s) * skin;
    const float s = clamp01(x.s * (1.f + a) + (v > 0.f ? 0.08f * a : 0.f));
    if (x.s > 1e-9f)
        rescaleSaturation(x.l, x.s, s, r, g, b);
    else
        _hslToRgb({x.h, s, x.l}, r, g, b);
}

float AdjustEngine::_bandWeight(float hue, float centre, float halfWidth)
{
    float dist = std::fabs(hue - centre);
    if (dist > 180.f)
        dist = 360.f - dist;
    return dist < halfWidth ? 1.f - dist / halfWidth : 0.f;
}

void AdjustEngine::_applyHsl(const ToneSettings& t, float& r, float& g, float& b)
{
    const Hsl x = _rgbToHsl(r, g, b);
    const float hue = 360.f * x.h;
    float W = 0, H = 0, S = 0, Y = 0;
    for (int i = 0; i < t.bandCount; ++i) {
        const ToneSettings::Band& band = t.bands[i];
        const float w = _bandWeight(hue, band.centre, band.halfWidth);
        if (w <= 0.f)
            continue;
        W += w;
        H += 60.f * band.hue * w;
        S += 1.35f * band.saturation * w;
        Y += 1.1f * band.luminance * w;
    }
    if (W <= 1e-6f)
        return;
    const float D = std::max(W, 1.f);
    H /= D;
    S /= D;
    Y /= D;
    float h = std::fmod(x.h + H / 360.f, 1.f);
    if (h < 0.f)
        h += 1.f;
    float nr, ng, nb;
    _hslToRgb({h, clamp01(x.s * (1.f + S)), clamp01(x.l + 0.42f * Y)}, nr, ng, nb);
    const float luma = lumaR * nr + lumaG * ng + lumaB * nb;
    if (luma > 1e-6f && std::fabs(Y) > 0.01f) {
        const float y0 = lumaR * r + lumaG * g + lumaB * b;
        const float k = (y0 + 0.35f * (luma - y0)) / luma;
        nr = clamp01(nr * k);
        ng = clamp01(ng * k);
        nb = clamp01(nb * k);
    }
    r = nr;
    g = ng;
    b = nb;
}

void AdjustEngine::_applyDehaze(float v, float& r, float& g, float& b)
{
    const float gain = 1.f + 0.55f * v;
    const float offset = 0.5f - 0.04f * v;
    r = clamp01((r - 0.5f) * gain + offset);
    g = clamp01((g - 0.5f) * gain + offset);
    b = clamp01((b - 0.5f) * gain + offset);
    const Hsl x = _rgbToHsl(r, g, b);
    if (x.s > 1e-9f)
        rescaleSaturation(x.l, x.s, clamp01(x.s * (1.f + 0.28f * v)), r, g, b);
}

// ---- tone pass ----

void AdjustEngine::_toneRows(PixelImage& image, const ToneSettings& t, int begin, int end)
{
    const Tables& tab = tables();
    const int width = image.width();
    std::uint8_t* base = image.data();
    for (int y = begin; y < end; ++y) {
        std::uint8_t* p = base + std::ptrdiff_t(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4) {
            float r, g, b;
            if (t.transfer) {
                r = tab.linear[p[0]];
                g = tab.linear[p[1]];
                b = tab.linear[p[2]];
                const float L = lumaR * r + lumaG * g + lumaB * b;
                if (t.highlightsOn) {
                    const float hw = _smoothstep(clamp01((L - 0.42f) / 0.56f));
                    const float f = std::exp2(0.55f * t.highlights * hw);
                    r *= f;
                    g *= f;
                    b *= f;
                    if (t.highlights < 0.f) {
                        const float k = 0.35f * hw * -t.highlights;
                        r += (L - r) * k;
                        g += (L - g) * k;
                        b += (L - b) * k;
                    }
                }
                if (t.shadowsOn) {
                    const float sw = clamp01((L - 0.02f) / 0.5f);
                    const float f = std::exp2(0.65f * t.shadows * (1.f - _smoothstep(sw)));
                    r *= f;
                    g *= f;
                    b *= f;
                }
                // Channels beyond 1 encode to 1 whatever their value up to the clamp at 8.
                r = _toGamma(r);
                g = _toGamma(g);
                b = _toGamma(b);
            } else {
                // Decoding to linear light and back changes no 8-bit value.
                r = p[0] * (1.f / 255.f);
                g = p[1] * (1.f / 255.f);
                b = p[2] * (1.f / 255.f);
            }
            if (t.vibranceOn)
                _applyVibrance(t.vibrance, r, g, b);
            if (t.curveOn) {
                r = t.curve[toByte(r * 255.f)];
                g = t.curve[toByte(g * 255.f)];
                b = t.curve[toByte(b * 255.f)];
            }
            if (t.hslOn)
                _applyHsl(t, r, g, b);
            if (t.dehazeOn)
                _applyDehaze(t.dehaze, r, g, b);
            p[0] = toByte(r * 255.f);
            p[1] = toByte(g * 255.f);
            p[2] = toByte(b * 255.f);
        }
    }
}

void AdjustEngine::_applyTonePass(PixelImage& image, const AdjustConfig& c)
{
    ToneSettings t;
    t.highlightsOn = std::fabs(c.highlights) > 0.01;
    t.shadowsOn = std::fabs(c.shadows) > 0.01;
    t.transfer = t.highlightsOn || t.shadowsOn;
    t.vibranceOn = std::fabs(c.vibrance) > 0.01;
    t.curveOn = !c.curveIsNeutral();
    t.hslOn = !c.hsl.isNeutral();
    t.dehazeOn = c.dehaze > 0.01;
    t.highlights = float(c.highlights);
    t.shadows = float(c.shadows);
    t.vibrance = float(c.vibrance);
    t.dehaze = float(safeClamp(c.dehaze, 0.0, 1.0));
    if (t.curveOn) {
        const std::array<int, 256> lut = buildCurveLut(c);
        for (int i = 0; i < 256; ++i) {
            t.curve[i] = float(lut[i]) / 255.f;
            t.curveBytes[i] = std::uint8_t(lut[i]);
        }
    }
    for (HslBand band : allHslBands()) {
        const HslBandValues& v = c.hsl[band];
        if (v.isZero())
            continue;
        const BandShape& shape = bandShapes[int(band)];
        t.bands[t.bandCount++] = {shape.centre, shape.halfWidth, float(v.hue), float(v.saturation),
                                  float(v.luminance)};
    }

    const int width = image.width();
    std::uint8_t* base = image.data();
    if (t.curveOn && !t.transfer && !t.vibranceOn && !t.hslOn && !t.dehazeOn) {
        // The curve alone maps each channel through its table.
        parallelRows(image.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                std::uint8_t* p = base + std::ptrdiff_t(y) * width * 4;
                for (int x = 0; x < width; ++x, p += 4) {
                    p[0] = t.curveBytes[p[0]];
                    p[1] = t.curveBytes[p[1]];
                    p[2] = t.curveBytes[p[2]];
                }
            }
        }, 16);
        return;
    }
    parallelRows(image.height(), [&](int begin, int end) { _toneRows(image, t, begin, end); }, 4);
}

// ---- tone curve ----

double AdjustEngine::_catmullRom(const std::array<double, 5>& ys, double x)
{
    if (x <= 0)
        return ys[0];
    if (x >= 1)
        return ys[4];
    int k = 0;
    while (k < 3 && !(x <= (k + 1) * 0.25))
        ++k;
    const double t = (x - k * 0.25) / 0.25;
    const double p0 = ys[std::max(k - 1, 0)];
    const double p1 = ys[k];
    const double p2 = ys[k + 1];
    const double p3 = ys[std::min(k + 2, 4)];
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

std::array<int, 256> AdjustEngine::buildCurveLut(const AdjustConfig& c)
{
    std::array<int, 256> lut{};
    if (c.curveIsNeutral()) {
        for (int i = 0; i < 256; ++i)
            lut[i] = i;
        return lut;
    }
    const double values[5] = {c.curveBlacks, c.curveShadows, c.curveMidtones, c.curveHighlights, c.curveWhites};
    std::array<double, 5> ys{};
    for (int i = 0; i < 5; ++i)
        ys[i] = safeClamp(i * 0.25 + 0.48 * values[i], 0.0, 1.0);
    for (int i = 0; i < 256; ++i)
        lut[i] = safeClamp(int(std::round(255 * _catmullRom(ys, i / 255.0))), 0, 255);
    return lut;
}

// ---- neighbourhood passes ----

void AdjustEngine::_texture(PixelImage& image, double amount, PixelImage& spare)
{
    const double t = safeClamp(amount, -1.0, 1.0);
    std::array<double, 9> w;
    if (t >= 0) {
        const double e = -0.6 * t;
        w = {0, e, 0, e, 1 + 2.4 * t, e, 0, e, 0};
    } else {
        // Softens and also brightens: these weights sum to 1 + 0.55·|t|.
        const double s = -t;
        const double n = 0.1375 * s;
        w = {n, n, n, n, 1 - 0.55 * s, n, n, n, n};
    }
    convolve3x3Into(image, w, spare);
    std::swap(image, spare);
}

void AdjustEngine::_sharpen(PixelImage& image, double amount, PixelImage& spare)
{
    const double s = safeClamp(amount, 0.0, 1.0);
    convolve3x3Into(image, {0, -s, 0, -s, 1 + 4 * s, -s, 0, -s, 0}, spare);
    std::swap(image, spare);
}

void AdjustEngine::_clarity(const PixelImage& source, double amount, PixelImage& out, PixelImage& blur,
                            PixelImage& scratch)
{
    const double c = safeClamp(amount, -1.0, 1.0);
    gaussianBlurInto(source, c >= 0 ? 2 : 3, blur, scratch);
    const float k = float(0.85 * c);
    if (&out != &source && (out.width() != source.width() || out.height() != source.height() || out.isNull()))
        out = PixelImage::uninitialized(source.width(), source.height());
    const int width = source.width();
    const std::uint8_t* blurred = blur.constData();
    std::uint8_t* dst = out.data();
    const std::uint8_t* src = source.constData();
    parallelRows(source.height(), [&](int begin, int end) {
        const std::ptrdiff_t from = std::ptrdiff_t(begin) * width * 4;
        const std::ptrdiff_t to = std::ptrdiff_t(end) * width * 4;
        for (std::ptrdiff_t i = from; i < to; ++i) {
            const float s = src[i];
            float v = s + k * (s - float(blurred[i]));
            v = v < 0.f ? 0.f : v > 255.f ? 255.f : v;
            dst[i] = (i & 3) == 3 ? src[i] : toByte(v);
        }
    }, 16);
}

PixelImage& AdjustEngine::applyTexture(PixelImage& image, double amount)
{
    PixelImage spare;
    _texture(image, amount, spare);
    return image;
}

PixelImage& AdjustEngine::applySharpen(PixelImage& image, double amount)
{
    PixelImage spare;
    _sharpen(image, amount, spare);
    return image;
}

PixelImage AdjustEngine::applyClarity(const PixelImage& image, double amount)
{
    const double c = safeClamp(amount, -1.0, 1.0);
    if (std::fabs(c) < 0.01)
        return image;
    PixelImage out, blur, scratch;
    _clarity(image, c, out, blur, scratch);
    return out;
}

// ---- pipeline ----

PixelImage AdjustEngine::apply(const PixelImage& image, const AdjustConfig& c)
{
    if (!c.needsPixelOps() || image.isNull())
        return image;
    PixelImage out = image.copy();
    const bool tone = std::fabs(c.highlights) > 0.01 || std::fabs(c.shadows) > 0.01 ||
                      std::fabs(c.vibrance) > 0.01 || !c.curveIsNeutral() || !c.hsl.isNeutral() || c.dehaze > 0.01;
    if (tone)
        _applyTonePass(out, c);
    // Two buffers of the image's size serve every neighbourhood pass in turn.
    PixelImage spare, blur;
    if (std::fabs(c.texture) > 0.01)
        _texture(out, c.texture, spare);
    if (std::fabs(c.clarity) > 0.01) {
        // The blur's row pass uses `spare`; the result is written over `out` in place.
        _clarity(out, c.clarity, out, blur, spare);
    }
    if (c.sharpness > 0.01)
        _sharpen(out, c.sharpness, spare);
    return out;
}

QByteArray AdjustEngine::previewJpeg(const QByteArray& bytes, const AdjustConfig& config, int maxEdge)
{
    std::optional<PixelImage> decoded = decodeReduced(bytes, maxEdge);
    if (!decoded)
        return bytes;
    return encodeJpeg(apply(*decoded, config), previewQuality);
}

QByteArray adjustPreviewIsolate(const ValueMap& request)
{
    const QByteArray bytes = worker_request::bytes(request, "bytes");
    const AdjustConfig config = AdjustConfig::fromJson(worker_request::map(request, "adjust"));
    const std::int64_t maxEdge = worker_request::integer(request, "maxEdge", AdjustEngine::defaultPreviewEdge);
    return AdjustEngine::previewJpeg(bytes, config,
                                     int(safeClamp<std::int64_t>(maxEdge, 0, std::numeric_limits<int>::max())));
}

} // namespace quilra
