/*
 * Evaluates the tone and detail passes pixel by pixel so tests can compare production output
 * against it. tonePixel carries one colour through sRGB decoding, highlights and shadows in linear
 * light and re-encoding, then vibrance, the tone curve, hue bands and dehaze on encoded values,
 * and rounds back to 0..255; tonePass runs it over a copy of an image. convolve underlies texture
 * and sharpen, blur is a separable Gaussian, and clarity adds back a scaled difference from that
 * blur.
 */
#pragma once

// A plain double-precision evaluation of the per-pixel adjustment formulas, written for the
// tests without tables, fixed point or shortcuts.

#include "domain/adjust_config.h"
#include "platform/codec/pixel_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quilra::test::reference {

// Applies max then min, so when lo exceeds hi the result is hi.
inline double clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// std::round rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
inline double roundHalfAway(double v)
{
    return std::round(v);
}

// 3t^2 - 2t^3 with no clamping of its own; callers clamp t to 0..1, where it runs from 0 to 1 and
// gives 0.5 at t = 0.5.
inline double smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

// h is a fraction of a full turn in 0..1, not degrees; s and l lie in 0..1 for inputs in 0..1.
struct Hsl {
    double h, s, l;
};

inline Hsl rgbToHsl(double r, double g, double b)
{
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    const double d = mx - mn;
    // Near-grey colours get hue 0 and saturation 0, avoiding a division by a zero spread.
    if (std::fabs(d) < 1e-9)
        return {0, 0, l};
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    // The hue formula depends on which channel is largest; for red, the added 6 keeps h
    // non-negative when blue exceeds green. Example: (1, 0, 0) gives h 0, s 1, l 0.5.
    if (mx == r)
        h = ((g - b) / d + (g < b ? 6 : 0)) / 6;
    else if (mx == g)
        h = ((b - r) / d + 2) / 6;
    else
        h = ((r - g) / d + 4) / 6;
    return {h, s, l};
}

inline void hslToRgb(Hsl x, double& r, double& g, double& b)
{
    // Zero saturation is grey: every channel equals the lightness.
    if (x.s <= 1e-9) {
        r = g = b = x.l;
        return;
    }
    const double q = x.l < 0.5 ? x.l * (1 + x.s) : x.l + x.s - x.l * x.s;
    const double p = 2 * x.l - q;
    // One wrap is enough because x.h plus or minus 1/3 stays within -1/3..4/3 for h in 0..1.
    const auto f = [&](double t) {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        if (t < 1.0 / 6)
            return p + 6 * (q - p) * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + 6 * (q - p) * (2.0 / 3 - t);
        return p;
    };
    r = f(x.h + 1.0 / 3);
    g = f(x.h);
    b = f(x.h - 1.0 / 3);
}

// Maps each level through a Catmull-Rom spline over five points at x 0, 0.25, 0.5, 0.75 and 1,
// each moved by 0.48 times its setting.
inline std::array<int, 256> curveLut(const AdjustConfig& c)
{
    std::array<int, 256> lut{};
    const double v[5] = {c.curveBlacks, c.curveShadows, c.curveMidtones, c.curveHighlights, c.curveWhites};
    bool neutral = true;
    for (double x : v)
        neutral = neutral && x == 0;
    double ys[5];
    for (int i = 0; i < 5; ++i)
        ys[i] = clamp(i * 0.25 + 0.48 * v[i], 0, 1);
    for (int i = 0; i < 256; ++i) {
        if (neutral) {
            lut[i] = i;
            continue;
        }
        const double x = i / 255.0;
        double C;
        if (x <= 0) {
            C = ys[0];
        } else if (x >= 1) {
            C = ys[4];
        } else {
            // At a shared boundary such as 0.25 the lower segment is taken with t = 1, which
            // yields the same point.
            int k = 0;
            while (!(k * 0.25 <= x && x <= (k + 1) * 0.25))
                ++k;
            const double t = (x - k * 0.25) / 0.25;
            // The end points stand in for their own missing neighbours, so segments at 0 and 1
            // need no extra points.
            const double p0 = ys[std::max(k - 1, 0)], p1 = ys[k], p2 = ys[k + 1], p3 = ys[std::min(k + 2, 4)];
            C = 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                       (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
        }
        lut[i] = int(clamp(roundHalfAway(255 * C), 0, 255));
    }
    return lut;
}

// The tone pass of one pixel (r, g, b in 0..255); returns the written channels.
inline std::array<int, 3> tonePixel(const AdjustConfig& c, int R, int G, int B)
{
    const double m = 255;
    double ch[3] = {clamp(R / m, 0, 1), clamp(G / m, 0, 1), clamp(B / m, 0, 1)};
    for (double& v : ch)
        v = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    // Values within 0.01 of zero count as off, and the luminance step is skipped when both are
    // off.
    const bool hl = std::fabs(c.highlights) > 0.01, sh = std::fabs(c.shadows) > 0.01;
    if (hl || sh) {
        const double L = 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2];
        if (hl) {
            // The weight rises smoothly from luminance 0.42 to 0.98; at full weight, highlights -1
            // scales channels by 2^-0.55, about 0.68.
            const double hw = smoothstep(clamp((L - 0.42) / 0.56, 0, 1));
            for (double& v : ch)
                v *= std::pow(2.0, 0.55 * c.highlights * hw);
            // Lowering highlights also blends each channel towards L by up to 35 %, desaturating
            // them.
            if (c.highlights < 0) {
                const double k = 0.35 * hw * std::fabs(c.highlights);
                for (double& v : ch)
                    v = v + (L - v) * k;
            }
        }
        if (sh) {
            // L was taken before the highlight gain, so shadows are weighted on the original
            // luminance: full weight at 0.02 or below, none at 0.52 or above.
            const double sw = clamp((L - 0.02) / 0.5, 0, 1);
            for (double& v : ch)
                v *= std::pow(2.0, 0.65 * c.shadows * (1 - smoothstep(sw)));
        }
    }
    for (double& v : ch) {
        // Gains can push linear values above 1; they are held to 8 before encoding and to 0..1
        // after it.
        v = clamp(v, 0, 8);
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        v = clamp(v, 0, 1);
    }
    double& r = ch[0];
    double& g = ch[1];
    double& b = ch[2];
    // A grey pixel (max = min) is left as it is.
    if (std::fabs(c.vibrance) > 0.01 && std::max({r, g, b}) != std::min({r, g, b})) {
        const double v = c.vibrance;
        Hsl x = rgbToHsl(r, g, b);
        double d = std::fabs(360 * x.h - 25);
        if (d > 180)
            d = 360 - d;
        const double tri = d < 35 ? 1 - d / 35 : 0;
        const double skin = clamp(1 - 0.65 * tri, 0.25, 1);
        // The boost shrinks as saturation grows, and positive vibrance adds 0.08 x a on top.
        // Example: v 1 and s 0.5 far from 25 degrees give a = 0.475 and new s about 0.776.
        const double a = 0.95 * v * clamp(1 - x.s, 0, 1) * skin;
        x.s = clamp(x.s * (1 + a) + (v > 0 ? 0.08 * a : 0), 0, 1);
        hslToRgb(x, r, g, b);
    }
    // The curve table is rebuilt for each pixel and indexed by each channel rounded to 0..255.
    if (!c.curveIsNeutral()) {
        const std::array<int, 256> lut = curveLut(c);
        for (double& v : ch)
            v = lut[int(clamp(roundHalfAway(255 * v), 0, 255))] / 255.0;
    }
    if (!c.hsl.isNeutral()) {
        static constexpr double centres[8] = {0, 30, 60, 120, 180, 225, 280, 320};
        static constexpr double halves[8] = {32, 28, 28, 48, 36, 40, 34, 34};
        const Hsl x = rgbToHsl(r, g, b);
        const double hue = 360 * x.h;
        double W = 0, H = 0, S = 0, Y = 0;
        for (int i = 0; i < 8; ++i) {
            const HslBandValues& band = c.hsl[allHslBands()[i]];
            double dist = std::fabs(hue - centres[i]);
            if (dist > 180)
                dist = 360 - dist;
            // Triangular weight, 1 at the centre and 0 at the half-width; bands with all-zero
            // values add nothing to W. Example: hue 45 weighs 1 - 15/28, about 0.46, for the
            // centres 30 and 60.
            const double w = dist < halves[i] ? 1 - dist / halves[i] : 0;
            if (w == 0 || (band.hue == 0 && band.saturation == 0 && band.luminance == 0))
                continue;
            W += w;
            H += 60 * band.hue * w;
            S += 1.35 * band.saturation * w;
            Y += 1.1 * band.luminance * w;
        }
        if (W > 1e-6) {
            // Dividing by max(W, 1) averages overlapping bands whose weights sum past 1 without
            // strengthening a lone partial weight.
            const double D = std::max(W, 1.0);
            H /= D;
            S /= D;
            Y /= D;
            double h = std::fmod(x.h + H / 360, 1.0);
            if (h < 0)
                h += 1;
            double nr, ng, nb;
            hslToRgb({h, clamp(x.s * (1 + S), 0, 1), clamp(x.l + 0.42 * Y, 0, 1)}, nr, ng, nb);
            const double t = 0.2126 * nr + 0.7152 * ng + 0.0722 * nb;
            // When luminance was changed, the new colour is rescaled so its luma moves only 35 %
            // of the way from the old y0 to the new t.
            if (t > 1e-6 && std::fabs(Y) > 0.01) {
                const double y0 = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                const double k = (y0 + 0.35 * (t - y0)) / t;
                nr = clamp(nr * k, 0, 1);
                ng = clamp(ng * k, 0, 1);
                nb = clamp(nb * k, 0, 1);
            }
            r = nr;
            g = ng;
            b = nb;
        }
    }
    // Only positive dehaze acts: contrast around 0.5 rises by 1 + 0.55v, levels drop by 0.04v,
    // then saturation is scaled by 1 + 0.28v.
    if (c.dehaze > 0.01) {
        const double v = clamp(c.dehaze, 0, 1);
        for (double& x : ch)
            x = clamp((x - 0.5) * (1 + 0.55 * v) + 0.5 - 0.04 * v, 0, 1);
        Hsl x = rgbToHsl(r, g, b);
        x.s = clamp(x.s * (1 + 0.28 * v), 0, 1);
        hslToRgb(x, r, g, b);
    }
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = int(clamp(roundHalfAway(ch[i] * m), 0, roundHalfAway(m)));
    return out;
}

inline PixelImage tonePass(const PixelImage& image, const AdjustConfig& c)
{
    // Only bytes 0..2 of each pixel are rewritten; any further bytes keep their copied values.
    PixelImage out = image.copy();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            const std::array<int, 3> v = tonePixel(c, p[0], p[1], p[2]);
            std::uint8_t* o = out.pixel(x, y);
            o[0] = std::uint8_t(v[0]);
            o[1] = std::uint8_t(v[1]);
            o[2] = std::uint8_t(v[2]);
        }
    return out;
}

// Row-major 3x3 weights over channels 0..2; samples past the border repeat the edge pixel, and
// sums are clamped then truncated, so 12.9 gives 12.
inline PixelImage convolve(const PixelImage& image, const std::array<double, 9>& w)
{
    PixelImage out = image.copy();
    const int W = image.width(), H = image.height();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        s += w[(j + 1) * 3 + (i + 1)] *
                             image.pixel(std::clamp(x + i, 0, W - 1), std::clamp(y + j, 0, H - 1))[c];
                out.pixel(x, y)[c] = std::uint8_t(std::trunc(clamp(s, 0, 255)));
            }
    return out;
}

inline PixelImage texture(const PixelImage& image, double t)
{
    // Positive t uses a cross whose weights sum to 1, since 1 + 2.4t - 4 x 0.6t = 1, so flat areas
    // stay unchanged.
    if (t >= 0)
        return convolve(image, {0, -0.6 * t, 0, -0.6 * t, 1 + 2.4 * t, -0.6 * t, 0, -0.6 * t, 0});
    const double s = -t, n = 0.1375 * s;
    return convolve(image, {n, n, n, n, 1 - 0.55 * s, n, n, n, n});
}

inline PixelImage sharpen(const PixelImage& image, double s)
{
    return convolve(image, {0, -s, 0, -s, 1 + 4 * s, -s, 0, -s, 0});
}

inline PixelImage blur(const PixelImage& image, int r)
{
    // Weights are normalised to sum to 1. Example: r 2 gives sigma 1.33 and weights about 0.103,
    // 0.239, 0.317, 0.239, 0.103.
    const double sigma = 2.0 * r / 3;
    std::vector<double> w;
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += w.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
    for (double& v : w)
        v /= sum;
    // -1 maps to 1 and n maps to n - 1; the outer clamp keeps very small images in range.
    const auto mirror = [](int p, int n) { return std::clamp(p < 0 ? -p : p >= n ? 2 * n - p - 1 : p, 0, n - 1); };
    const int W = image.width(), H = image.height();
    PixelImage mid = image.copy(), out = image.copy();
    // Horizontal pass into mid, then a vertical pass from mid, over all four channels; the uint8
    // cast truncates each sum.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += w[i + r] * image.pixel(mirror(x + i, W), y)[c];
                mid.pixel(x, y)[c] = std::uint8_t(s);
            }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                for (int i = -r; i <= r; ++i)
                    s += w[i + r] * mid.pixel(x, mirror(y + i, H))[c];
                out.pixel(x, y)[c] = std::uint8_t(s);
            }
    return out;
}

inline PixelImage clarity(const PixelImage& image, double c)
{
    const PixelImage b = blur(image, c >= 0 ? 2 : 3);
    PixelImage out = image.copy();
    for (std::size_t i = 0; i < image.byteCount(); ++i) {
        // Every fourth byte is skipped and keeps its copied value.
        if (i % 4 == 3)
            continue;
        const double s = image.constData()[i];
        // Example: c 1 with level 120 against a blurred 100 gives 120 + 0.85 x 20 = 137.
        out.data()[i] = std::uint8_t(clamp(roundHalfAway(s + 0.85 * c * (s - b.constData()[i])), 0, 255));
    }
    return out;
}

} // namespace quilra::test::reference
