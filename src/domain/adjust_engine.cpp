#include "domain/adjust_engine.h"

#include "domain/worker_request.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/band_passes.h"
#include "platform/codec/colour_profile.h"
#include "platform/codec/convolution.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/simd_dispatch.h"
#include "platform/math/safe_clamp.h"
#include "platform/memory/large_buffer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace quilra {

namespace {

constexpr float lumaR = 0.2126f;
constexpr float lumaG = 0.7152f;
constexpr float lumaB = 0.0722f;

// Entries of the highlight and shadow tables over the luminance 0..1 (interpolated).
constexpr int lumaSteps = 4096;

struct BandShape {
    float centre;
    float halfWidth;
};

constexpr BandShape bandShapes[hslBandCount] = {
    {0, 32}, {30, 28}, {60, 28}, {120, 48}, {180, 36}, {225, 40}, {280, 34}, {320, 34},
};

QUILRA_ALWAYS_INLINE float clamp01(float v)
{
    return v < 0.f ? 0.f : v > 1.f ? 1.f : v;
}

// Rounds a value of 0..255 to the nearest integer, halves up.
QUILRA_ALWAYS_INLINE std::uint8_t toByte(float v)
{
    return std::uint8_t(v + 0.5f);
}

// sRGB decoding of every 8-bit value.
struct Tables {
    float linear[256];

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            linear[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

} // namespace

class ToneColourCache;

struct AdjustEngine::ToneSettings {
    std::uint64_t id = 0; // this set of settings' own, never reused
    ToneColourCache* sharedColours = nullptr; // else this thread's own table
    bool transfer = false;   // highlights or shadows: work in linear light
    bool highlightsOn = false;
    bool shadowsOn = false;
    bool vibranceOn = false;
    bool curveOn = false;
    bool hslOn = false;
    bool dehazeOn = false;
    bool curveOnly = false; // the curve alone: each channel through curveBytes
    float vibrance = 0;
    float dehaze = 0;
    // Highlights then shadows as c·gain(L) + L·pull(L), tabulated over the luminance L.
    float gain[lumaSteps + 2] = {};
    float pull[lumaSteps + 2] = {};
    float curve[256] = {};
    std::uint8_t curveBytes[256] = {};
    struct Band {
        float centre, halfWidth, hue, saturation, luminance;
    };
    Band bands[hslBandCount] = {};
    int bandCount = 0;
};

// ---- per-pixel pieces ----
//
// The tone pass works on blocks of pixels held channel by channel; every step is written
// without branches on pixel values so that the compiler turns the loops into vector code
// (and a second copy of them into AVX2 code, chosen at run time).

struct AdjustEngine::ToneBlock {
    static constexpr int size = 64;
    int n = 0;
    alignas(32) float r[size];
    alignas(32) float g[size];
    alignas(32) float b[size];
};

double AdjustEngine::_smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

// log2 and exp2 in arithmetic that vectorises (no table look-ups, no branches), both
// within about 2e-7 relative over the range the encoding needs.
QUILRA_ALWAYS_INLINE float log2Positive(float c)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(c);
    int e = int(bits >> 23) - 127;
    float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
    const bool high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    e = high ? e + 1 : e;
    // ln m = 2 atanh(t) with |t| ≤ 0.172.
    const float t = (m - 1.f) / (m + 1.f);
    const float t2 = t * t;
    const float ln = t * (2.f + t2 * (2.f / 3.f + t2 * (2.f / 5.f + t2 * (2.f / 7.f + t2 * (2.f / 9.f)))));
    return float(e) + ln * 1.44269504f;
}

// 2^y for -4 ≤ y ≤ 0.
QUILRA_ALWAYS_INLINE float exp2Small(float y)
{
    const float z = y + 4.f;
    const int i = int(z);
    const float f = z - float(i);
    const float p =
        1.f + f * (0.693147181f +
                   f * (0.240226507f +
                        f * (0.0555041087f +
                             f * (0.00961812911f + f * (0.00133335581f + f * (0.000154035304f + f * 1.52527338e-5f))))));
    return p * std::bit_cast<float>(std::uint32_t(i - 4 + 127) << 23);
}

QUILRA_ALWAYS_INLINE float AdjustEngine::_toGamma(float c)
{
    c = clamp01(c);
    const float curve = 1.055f * exp2Small(log2Positive(std::max(c, 0.0031308f)) * (1.f / 2.4f)) - 0.055f;
    return c <= 0.0031308f ? 12.92f * c : curve;
}

QUILRA_ALWAYS_INLINE AdjustEngine::Hsl AdjustEngine::_rgbToHsl(float r, float g, float b)
{
    const float mx = std::max(r, std::max(g, b));
    const float mn = std::min(r, std::min(g, b));
    const float l = (mx + mn) * 0.5f;
    const float d = mx - mn;
    const bool grey = d < 1e-9f;
    const float denom = l > 0.5f ? 2.f - mx - mn : mx + mn;
    const float s = grey ? 0.f : d / (grey ? 1.f : denom);
    const float inv = 1.f / (grey ? 1.f : d);
    const float hr = (g - b) * inv + (g < b ? 6.f : 0.f);
    const float hg = (b - r) * inv + 2.f;
    const float hb = (r - g) * inv + 4.f;
    const float h = grey ? 0.f : (mx == r ? hr : mx == g ? hg : hb) * (1.f / 6.f);
    return {h, s, l};
}

QUILRA_ALWAYS_INLINE void AdjustEngine::_hslToRgb(const Hsl& hsl, float& r, float& g, float& b)
{
    const float l = hsl.l;
    const float s = hsl.s;
    const float q = l < 0.5f ? l * (1.f + s) : l + s - l * s;
    const float p = 2.f * l - q;
    const auto f = [p, q](float t) {
        t = t < 0.f ? t + 1.f : t;
        t = t > 1.f ? t - 1.f : t;
        const float rise = p + 6.f * (q - p) * t;
        const float fall = p + 6.f * (q - p) * (2.f / 3.f - t);
        return t < 1.f / 6.f ? rise : t < 0.5f ? q : t < 2.f / 3.f ? fall : p;
    };
    const bool grey = s <= 1e-9f;
    r = grey ? l : f(hsl.h + 1.f / 3.f);
    g = grey ? l : f(hsl.h);
    b = grey ? l : f(hsl.h - 1.f / 3.f);
}

QUILRA_ALWAYS_INLINE float AdjustEngine::_triangular(float x, float width)
{
    return x < width ? 1.f - x / width : 0.f;
}

QUILRA_ALWAYS_INLINE float AdjustEngine::_bandWeight(float hue, float centre, float halfWidth)
{
    float dist = std::fabs(hue - centre);
    dist = dist > 180.f ? 360.f - dist : dist;
    return dist < halfWidth ? 1.f - dist / halfWidth : 0.f;
}

// Moves each channel's distance from the lightness by newS / s: the same as converting to
// HSL, changing only the saturation and converting back.
QUILRA_ALWAYS_INLINE static void rescaleSaturation(float l, float s, float newS, float& r, float& g, float& b)
{
    const float k = newS / (s > 0.f ? s : 1.f);
    r = l + (r - l) * k;
    g = l + (g - l) * k;
    b = l + (b - l) * k;
}

QUILRA_ALWAYS_INLINE void AdjustEngine::_applyVibrance(float v, ToneBlock& px)
{
    const float bonus = v > 0.f ? 0.08f : 0.f;
    for (int i = 0; i < px.n; ++i) {
        float r = px.r[i], g = px.g[i], b = px.b[i];
        const Hsl x = _rgbToHsl(r, g, b);
        float dist = std::fabs(360.f * x.h - 25.f);
        dist = dist > 180.f ? 360.f - dist : dist;
        const float skin = std::min(std::max(1.f - 0.65f * _triangular(dist, 35.f), 0.25f), 1.f);
        const float a = 0.95f * v * clamp01(1.f - x.s) * skin;
        const float s = clamp01(x.s * (1.f + a) + bonus * a);
        // A grey pixel (max = min) has no hue to saturate: moving its zero distances from the
        // lightness leaves it as it is, instead of tinting it towards hue 0 (red).
        rescaleSaturation(x.l, x.s, s, r, g, b);
        px.r[i] = r;
        px.g[i] = g;
        px.b[i] = b;
    }
}

QUILRA_ALWAYS_INLINE void AdjustEngine::_applyHsl(const ToneSettings& t, ToneBlock& px)
{
    alignas(32) float W[ToneBlock::size], H[ToneBlock::size], S[ToneBlock::size], Y[ToneBlock::size];
    alignas(32) float hue[ToneBlock::size], xh[ToneBlock::size], xs[ToneBlock::size], xl[ToneBlock::size];
    const int n = px.n;
    for (int i = 0; i < n; ++i) {
        const Hsl x = _rgbToHsl(px.r[i], px.g[i], px.b[i]);
        xh[i] = x.h;
        xs[i] = x.s;
        xl[i] = x.l;
        hue[i] = 360.f * x.h;
        W[i] = H[i] = S[i] = Y[i] = 0.f;
    }
    for (int k = 0; k < t.bandCount; ++k) {
        const ToneSettings::Band& band = t.bands[k];
        const float dh = 60.f * band.hue, ds = 1.35f * band.saturation, dy = 1.1f * band.luminance;
        for (int i = 0; i < n; ++i) {
            const float w = _bandWeight(hue[i], band.centre, band.halfWidth);
            W[i] += w;
            H[i] += dh * w;
            S[i] += ds * w;
            Y[i] += dy * w;
        }
    }
    for (int i = 0; i < n; ++i) {
        const float r = px.r[i], g = px.g[i], b = px.b[i];
        const Hsl x{xh[i], xs[i], xl[i]};
        const float D = 1.f / std::max(W[i], 1.f);
        const float dY = Y[i] * D;
        // |H| ≤ 60, so one step brings the hue back into 0..1.
        float h = x.h + H[i] * D * (1.f / 360.f);
        h = h >= 1.f ? h - 1.f : h < 0.f ? h + 1.f : h;
        float nr, ng, nb;
        _hslToRgb({h, clamp01(x.s * (1.f + S[i] * D)), clamp01(x.l + 0.42f * dY)}, nr, ng, nb);
        const float luma = lumaR * nr + lumaG * ng + lumaB * nb;
        const float y0 = lumaR * r + lumaG * g + lumaB * b;
        const bool keepLuma = luma > 1e-6f && std::fabs(dY) > 0.01f;
        const float k = keepLuma ? (y0 + 0.35f * (luma - y0)) / (luma > 0.f ? luma : 1.f) : 1.f;
        nr = keepLuma ? clamp01(nr * k) : nr;
        ng = keepLuma ? clamp01(ng * k) : ng;
        nb = keepLuma ? clamp01(nb * k) : nb;
        const bool touched = W[i] > 1e-6f;
        px.r[i] = touched ? nr : r;
        px.g[i] = touched ? ng : g;
        px.b[i] = touched ? nb : b;
    }
}

QUILRA_ALWAYS_INLINE void AdjustEngine::_applyDehaze(float v, ToneBlock& px)
{
    const float gain = 1.f + 0.55f * v;
    const float offset = 0.5f - 0.04f * v;
    const float satGain = 1.f + 0.28f * v;
    for (int i = 0; i < px.n; ++i) {
        float r = clamp01((px.r[i] - 0.5f) * gain + offset);
        float g = clamp01((px.g[i] - 0.5f) * gain + offset);
        float b = clamp01((px.b[i] - 0.5f) * gain + offset);
        // Only the saturation changes: no need for the hue.
        const float mx = std::max(r, std::max(g, b));
        const float mn = std::min(r, std::min(g, b));
        const float d = mx - mn;
        const float l = (mx + mn) * 0.5f;
        const float denom = l > 0.5f ? 2.f - mx - mn : mx + mn;
        const float s = d < 1e-9f ? 0.f : d / (denom > 0.f ? denom : 1.f);
        rescaleSaturation(l, s, clamp01(s * satGain), r, g, b);
        px.r[i] = r;
        px.g[i] = g;
        px.b[i] = b;
    }
}

// ---- tone pass ----

// The tone pass gives each pixel a colour that depends on its own red, green and blue alone,
// and a photo repeats the same colours many times over (sky, shadows, skin, backdrops). So the
// colours worked out are kept in a table (2 MiB) under the settings they were worked out for; a
// colour seen again is looked up, and only new colours go through the arithmetic, a block of
// them at a time as vector code. A looked-up colour is the one the arithmetic gave, so the
// result is the same pixel for pixel. Each kernel thread has a table of its own; a job whose
// bands go to every thread in turn shares one among them, so that each colour is worked out
// once, not once per thread. An entry is one 64-bit word, written and read whole.
class ToneColourCache {
public:
    static constexpr int bits = 18;

    // A table for one set of settings, shared by the threads working on it.
    ToneColourCache() : _entries(sizeof(Entry) << bits)
    {
        std::fill_n(_entries.as<Entry>(), std::size_t(1) << bits, Entry{});
        _mark = 1;
    }

    // This thread's table, holding colours of `settings` only. Each new set of settings
    // takes the next of 255 marks, which the entries it keeps carry; the table is emptied
    // only when the marks start again, so that many small images cost no clearing.
    static ToneColourCache& forSettings(std::uint64_t settings)
    {
        thread_local ToneColourCache cache(perThread);
        if (cache._settings != settings) {
            if (++cache._mark > 0xffu) {
                std::fill_n(cache._entries.as<Entry>(), std::size_t(1) << bits, Entry{});
                cache._mark = 1;
            }
            cache._settings = settings;
        }
        return cache;
    }

    // The tone of `colour` (0x00BBGGRR), if known: in the low 24 bits.
    QUILRA_ALWAYS_INLINE bool find(std::uint32_t colour, std::uint32_t& tone) const
    {
        const Entry e = std::atomic_ref<Entry>(_entries.as<Entry>()[slot(colour)]).load(std::memory_order_relaxed);
        tone = std::uint32_t(e >> 32);
        return std::uint32_t(e) == (colour | _mark << 24);
    }

    QUILRA_ALWAYS_INLINE void keep(std::uint32_t colour, std::uint32_t tone)
    {
        std::atomic_ref<Entry>(_entries.as<Entry>()[slot(colour)])
            .store(Entry(colour | _mark << 24) | Entry(tone) << 32, std::memory_order_relaxed);
    }

private:
    // The kept colour (with the mark in its top byte) low, its tone high.
    using Entry = std::uint64_t;
    struct PerThread {};
    static constexpr PerThread perThread{};

    explicit ToneColourCache(PerThread) : _entries(sizeof(Entry) << bits) {}

    QUILRA_ALWAYS_INLINE static std::uint32_t slot(std::uint32_t colour)
    {
        return (colour * 2654435761u) >> (32 - bits);
    }

    std::uint64_t _settings = 0;
    // In the top byte of every kept colour, never 0: an empty entry matches none (not even
    // black), nor does one kept under earlier settings.
    std::uint32_t _mark = 0xffu;
    LargeBuffer _entries; // emptied before its first use
    static_assert(std::atomic_ref<Entry>::is_always_lock_free);
};

// Looking colours up costs more than it saves where fewer than about a third of a row's are
// found; after such a row the next rows go without, and every eighth row tries again.
class ColourLookUps {
public:
    bool worthIt() const { return _rowsWithout == 0; }
    void rowWith(int found, int width) { _rowsWithout = found * 3 < width ? 7 : 0; }
    void rowWithout() { --_rowsWithout; }

private:
    int _rowsWithout = 0;
};

struct ToneKernel {
    using Engine = AdjustEngine;

    // The tones of `px.n` pixels (0xAABBGGRR in memory order R, G, B, A), as 0x00BBGGRR.
    QUILRA_ALWAYS_INLINE static void block(const std::uint32_t* pixels, std::uint32_t* tones,
                                           const Engine::ToneSettings& t, Engine::ToneBlock& px)
    {
        const Tables& tab = tables();
        if (t.transfer) {
            // Table look-ups apart from the arithmetic, so that the arithmetic runs as vector
            // code.
            alignas(32) float luma[Engine::ToneBlock::size], gain[Engine::ToneBlock::size],
                pull[Engine::ToneBlock::size];
            alignas(32) int step[Engine::ToneBlock::size];
            for (int i = 0; i < px.n; ++i) {
                px.r[i] = tab.linear[pixels[i] & 0xff];
                px.g[i] = tab.linear[(pixels[i] >> 8) & 0xff];
                px.b[i] = tab.linear[(pixels[i] >> 16) & 0xff];
            }
            for (int i = 0; i < px.n; ++i) {
                luma[i] = lumaR * px.r[i] + lumaG * px.g[i] + lumaB * px.b[i];
                step[i] = int(clamp01(luma[i]) * lumaSteps);
            }
            for (int i = 0; i < px.n; ++i) {
                const int k = step[i];
                const float f = clamp01(luma[i]) * lumaSteps - float(k);
                gain[i] = t.gain[k] + f * (t.gain[k + 1] - t.gain[k]);
                pull[i] = luma[i] * (t.pull[k] + f * (t.pull[k + 1] - t.pull[k]));
            }
            // Channels beyond 1 encode to 1 whatever their value up to the clamp at 8.
            for (int i = 0; i < px.n; ++i) {
                px.r[i] = Engine::_toGamma(px.r[i] * gain[i] + pull[i]);
                px.g[i] = Engine::_toGamma(px.g[i] * gain[i] + pull[i]);
                px.b[i] = Engine::_toGamma(px.b[i] * gain[i] + pull[i]);
            }
        } else {
            // Decoding to linear light and back changes no 8-bit value.
            for (int i = 0; i < px.n; ++i) {
                px.r[i] = float(pixels[i] & 0xff) * (1.f / 255.f);
                px.g[i] = float((pixels[i] >> 8) & 0xff) * (1.f / 255.f);
                px.b[i] = float((pixels[i] >> 16) & 0xff) * (1.f / 255.f);
            }
        }
        if (t.vibranceOn)
            Engine::_applyVibrance(t.vibrance, px);
        if (t.curveOn) {
            for (int i = 0; i < px.n; ++i) {
                px.r[i] = t.curve[toByte(px.r[i] * 255.f)];
                px.g[i] = t.curve[toByte(px.g[i] * 255.f)];
                px.b[i] = t.curve[toByte(px.b[i] * 255.f)];
            }
        }
        if (t.hslOn)
            Engine::_applyHsl(t, px);
        if (t.dehazeOn)
            Engine::_applyDehaze(t.dehaze, px);
        for (int i = 0; i < px.n; ++i)
            tones[i] = std::uint32_t(toByte(px.r[i] * 255.f)) | std::uint32_t(toByte(px.g[i] * 255.f)) << 8
                | std::uint32_t(toByte(px.b[i] * 255.f)) << 16;
    }

    // Works out `n` pixels and puts each in its place; with `keep`, their colours are kept.
    // With `colour`, the pixels are first turned into sRGB by it, and the colours kept are
    // those they had before. (A function of its own, not a lambda: a lambda would not be
    // built for AVX2 with the function around it.)
    QUILRA_ALWAYS_INLINE static void workOut(const std::uint32_t* fresh, std::uint8_t* const* places, int n, bool keep,
                                             const Engine::ToneSettings& t, ToneColourCache& cache,
                                             Engine::ToneBlock& px, const SrgbConversion* colour)
    {
        alignas(32) std::uint32_t tones[Engine::ToneBlock::size];
        px.n = n;
        if (colour) {
            alignas(32) std::uint32_t srgb[Engine::ToneBlock::size];
            std::memcpy(srgb, fresh, std::size_t(n) * 4);
            colour->convertPixels(reinterpret_cast<std::uint8_t*>(srgb), n);
            block(srgb, tones, t, px);
        } else {
            block(fresh, tones, t, px);
        }
        for (int i = 0; i < n; ++i) {
            if (keep)
                cache.keep(fresh[i] & 0xffffffu, tones[i]);
            const std::uint32_t out = tones[i] | (fresh[i] & 0xff000000u);
            std::memcpy(places[i], &out, 4);
        }
    }

    QUILRA_ALWAYS_INLINE static void rows(const std::uint8_t* source, std::uint8_t* target, int width,
                                          const Engine::ToneSettings& t, int begin, int end, const SrgbConversion* colour)
    {
        constexpr int size = Engine::ToneBlock::size;
        ToneColourCache& cache = t.sharedColours ? *t.sharedColours : ToneColourCache::forSettings(t.id);
        ColourLookUps lookUps;
        Engine::ToneBlock px;
        // Pixels in the order they are worked out, and where each goes; the target may be the
        // source, but each pixel is read before its place is written.
        alignas(32) std::uint32_t fresh[size];
        std::uint8_t* places[size];
        int pending = 0;
        for (int y = begin; y < end; ++y) {
            const std::ptrdiff_t row = std::ptrdiff_t(y) * width * 4;
            if (!lookUps.worthIt()) {
                // Too few colours come again (a noisy photo): straight through the arithmetic.
                if (pending) {
                    workOut(fresh, places, pending, true, t, cache, px, colour);
                    pending = 0;
                }
                for (int x0 = 0; x0 < width; x0 += size) {
                    const int n = std::min(size, width - x0);
                    std::memcpy(fresh, source + row + std::ptrdiff_t(x0) * 4, std::size_t(n) * 4);
                    for (int i = 0; i < n; ++i)
                        places[i] = target + row + std::ptrdiff_t(x0 + i) * 4;
                    workOut(fresh, places, n, false, t, cache, px, colour);
                }
                lookUps.rowWithout();
                continue;
            }
            int found = 0;
            for (int x = 0; x < width; ++x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, source + row + std::ptrdiff_t(x) * 4, 4);
                std::uint8_t* place = target + row + std::ptrdiff_t(x) * 4;
                std::uint32_t tone;
                if (cache.find(pixel & 0xffffffu, tone)) {
                    const std::uint32_t out = tone | (pixel & 0xff000000u);
                    std::memcpy(place, &out, 4);
                    ++found;
                    continue;
                }
                fresh[pending] = pixel;
                places[pending] = place;
                if (++pending == size) {
                    workOut(fresh, places, size, true, t, cache, px, colour);
                    pending = 0;
                }
            }
            lookUps.rowWith(found, width);
        }
        if (pending)
            workOut(fresh, places, pending, true, t, cache, px, colour);
    }

#if QUILRA_HAS_AVX2_VARIANT
    QUILRA_TARGET_AVX2 static void rowsAvx2(const std::uint8_t* source, std::uint8_t* target, int width,
                                            const Engine::ToneSettings& t, int begin, int end,
                                            const SrgbConversion* colour)
    {
        rows(source, target, width, t, begin, end, colour);
    }
#endif
    static void rowsBaseline(const std::uint8_t* source, std::uint8_t* target, int width, const Engine::ToneSettings& t,
                             int begin, int end, const SrgbConversion* colour)
    {
        rows(source, target, width, t, begin, end, colour);
    }
};

void AdjustEngine::_toneRows(const PixelImage& source, PixelImage& target, const ToneSettings& t, int begin, int end,
                             const SrgbConversion* colour)
{
    const std::uint8_t* from = source.constData();
    std::uint8_t* to = target.data();
#if QUILRA_HAS_AVX2_VARIANT
    if (cpuHasAvx2()) {
        ToneKernel::rowsAvx2(from, to, source.width(), t, begin, end, colour);
        return;
    }
#endif
    ToneKernel::rowsBaseline(from, to, source.width(), t, begin, end, colour);
}

void AdjustEngine::_toneSettings(const AdjustConfig& c, ToneSettings& t)
{
    static std::atomic<std::uint64_t> lastId{0};
    t.id = ++lastId;
    t.highlightsOn = std::fabs(c.highlights) > 0.01;
    t.shadowsOn = std::fabs(c.shadows) > 0.01;
    t.transfer = t.highlightsOn || t.shadowsOn;
    t.vibranceOn = std::fabs(c.vibrance) > 0.01;
    t.curveOn = !c.curveIsNeutral();
    t.hslOn = !c.hsl.isNeutral();
    t.dehazeOn = c.dehaze > 0.01;
    t.curveOnly = t.curveOn && !t.transfer && !t.vibranceOn && !t.hslOn && !t.dehazeOn;
    t.vibrance = float(c.vibrance);
    t.dehaze = float(safeClamp(c.dehaze, 0.0, 1.0));
    if (t.transfer) {
        for (int i = 0; i <= lumaSteps + 1; ++i) {
            const double L = std::min(1.0, double(i) / lumaSteps);
            double fh = 1, k = 0, fs = 1;
            if (t.highlightsOn) {
                const double hw = _smoothstep(safeClamp((L - 0.42) / 0.56, 0.0, 1.0));
                fh = std::exp2(0.55 * c.highlights * hw);
                if (c.highlights < 0)
                    k = 0.35 * hw * -c.highlights;
            }
            if (t.shadowsOn) {
                const double sw = safeClamp((L - 0.02) / 0.5, 0.0, 1.0);
                fs = std::exp2(0.65 * c.shadows * (1 - _smoothstep(sw)));
            }
            t.gain[i] = float(fh * (1 - k) * fs);
            t.pull[i] = float(k * fs);
        }
    }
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
}

void AdjustEngine::_toneBand(const PixelImage& source, PixelImage& target, const ToneSettings& t, int begin, int end,
                             const SrgbConversion* colour)
{
    if (!t.curveOnly) {
        _toneRows(source, target, t, begin, end, colour);
        return;
    }
    const std::ptrdiff_t width = source.width();
    const std::uint8_t* from = source.constData();
    if (colour) {
        // The curve reads each byte once: the rows are converted where they go, then curved there.
        if (&source != &target)
            std::memcpy(target.row(begin), source.row(begin), std::size_t(end - begin) * std::size_t(width) * 4);
        colour->convertRows(target, begin, end);
        from = target.constData();
    }
    std::uint8_t* to = target.data();
    for (std::ptrdiff_t i = std::ptrdiff_t(begin) * width * 4; i < std::ptrdiff_t(end) * width * 4; i += 4) {
        to[i] = t.curveBytes[from[i]];
        to[i + 1] = t.curveBytes[from[i + 1]];
        to[i + 2] = t.curveBytes[from[i + 2]];
        to[i + 3] = from[i + 3];
    }
}

void AdjustEngine::_applyTonePass(const PixelImage& image, PixelImage& out, const AdjustConfig& c)
{
    const auto t = std::make_unique<ToneSettings>();
    _toneSettings(c, *t);
    const int width = image.width();
    if (out.width() != width || out.height() != image.height() || out.isNull())
        out = PixelImage::uninitialized(width, image.height());
    parallelRows(image.height(), [&](int begin, int end) { _toneBand(image, out, *t, begin, end); },
                 t->curveOnly ? 16 : 4);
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

std::array<double, 9> AdjustEngine::_textureWeights(double amount)
{
    const double t = safeClamp(amount, -1.0, 1.0);
    if (t >= 0) {
        const double e = -0.6 * t;
        return {0, e, 0, e, 1 + 2.4 * t, e, 0, e, 0};
    }
    // Softens and also brightens: these weights sum to 1 + 0.55·|t|.
    const double s = -t;
    const double n = 0.1375 * s;
    return {n, n, n, n, 1 - 0.55 * s, n, n, n, n};
}

std::array<double, 9> AdjustEngine::_sharpenWeights(double amount)
{
    const double s = safeClamp(amount, 0.0, 1.0);
    return {0, -s, 0, -s, 1 + 4 * s, -s, 0, -s, 0};
}

void AdjustEngine::_texture(PixelImage& image, double amount, PixelImage& spare)
{
    convolve3x3Into(image, _textureWeights(amount), spare);
    std::swap(image, spare);
}

void AdjustEngine::_sharpen(PixelImage& image, double amount, PixelImage& spare)
{
    convolve3x3Into(image, _sharpenWeights(amount), spare);
    std::swap(image, spare);
}

namespace {

QUILRA_ALWAYS_INLINE std::uint8_t clarityLevel(std::uint8_t source, std::uint8_t blurred, float k)
{
    const float s = source;
    float v = s + k * (s - float(blurred));
    v = v < 0.f ? 0.f : v > 255.f ? 255.f : v;
    return toByte(v);
}

// One row of `bytes` bytes; alpha is kept. The row is combined where it lies or into another
// buffer: apart, the compiler cannot tell that reading and writing the same index is safe and
// would keep the in-place loop scalar.
QUILRA_ALWAYS_INLINE void combineClarity(const std::uint8_t* __restrict src, const std::uint8_t* __restrict blurred,
                                         float k, std::uint8_t* __restrict dst, std::ptrdiff_t bytes)
{
    for (std::ptrdiff_t i = 0; i < bytes; ++i) {
        const std::uint8_t level = clarityLevel(src[i], blurred[i], k);
        dst[i] = (i & 3) == 3 ? src[i] : level;
    }
}

QUILRA_ALWAYS_INLINE void combineClarityInPlace(std::uint8_t* __restrict pixels,
                                                const std::uint8_t* __restrict blurred, float k, std::ptrdiff_t bytes)
{
    for (std::ptrdiff_t i = 0; i < bytes; ++i) {
        const std::uint8_t level = clarityLevel(pixels[i], blurred[i], k);
        pixels[i] = (i & 3) == 3 ? pixels[i] : level;
    }
}

QUILRA_DISPATCH(combineClarityFast, combineClarity,
                (const std::uint8_t* src, const std::uint8_t* blurred, float k, std::uint8_t* dst, std::ptrdiff_t bytes),
                (src, blurred, k, dst, bytes))
QUILRA_DISPATCH(combineClarityInPlaceFast, combineClarityInPlace,
                (std::uint8_t* pixels, const std::uint8_t* blurred, float k, std::ptrdiff_t bytes),
                (pixels, blurred, k, bytes))

} // namespace

void AdjustEngine::_clarity(const PixelImage& source, double amount, PixelImage& out, PixelImage& scratch)
{
    const double c = safeClamp(amount, -1.0, 1.0);
    const float k = float(0.85 * c);
    if (&out != &source && (out.width() != source.width() || out.height() != source.height() || out.isNull()))
        out = PixelImage::uninitialized(source.width(), source.height());
    const std::ptrdiff_t stride = source.stride();
    // The blur's column pass reads only the row pass in `scratch`, so each blurred row can be
    // combined at once, also over the source itself.
    std::uint8_t* dst = out.data();
    const std::uint8_t* src = source.constData();
    gaussianBlurRows(source, c >= 0 ? 2 : 3, scratch, [&](int y, const std::uint8_t* blurred) {
        if (dst == src)
            combineClarityInPlaceFast(dst + y * stride, blurred, k, stride);
        else
            combineClarityFast(src + y * stride, blurred, k, dst + y * stride, stride);
    });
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
    PixelImage out, scratch;
    _clarity(image, c, out, scratch);
    return out;
}

// ---- pipeline ----

bool AdjustEngine::_needsTonePass(const AdjustConfig& c)
{
    return std::fabs(c.highlights) > 0.01 || std::fabs(c.shadows) > 0.01 || std::fabs(c.vibrance) > 0.01 ||
           !c.curveIsNeutral() || !c.hsl.isNeutral() || c.dehaze > 0.01;
}

std::vector<RowPass> AdjustEngine::_neighbourhoodChain(const AdjustConfig& c)
{
    std::vector<RowPass> passes;
    const auto convolution = [&passes](const std::array<double, 9>& weights) {
        passes.push_back({1, [k = Convolution3x3(weights)](RowWindow in, RowWindow out, RowWindow, int begin, int end,
                                                           int width, int height) {
                              k.rows(in, out, begin, end, width, height);
                          }});
    };
    if (std::fabs(c.texture) > 0.01)
        convolution(_textureWeights(c.texture));
    if (std::fabs(c.clarity) > 0.01) {
        const double amount = safeClamp(c.clarity, -1.0, 1.0);
        const float k = float(0.85 * amount);
        const GaussianRows blur(amount >= 0 ? 2 : 3);
        passes.push_back({blur.radius(), [k, blur](RowWindow in, RowWindow out, RowWindow rowPass, int begin, int end,
                                                   int width, int height) {
                              const int r = blur.radius();
                              blur.horizontal(in, rowPass, std::max(0, begin - r), std::min(height, end + r), width);
                              std::vector<std::uint8_t> blurred(std::size_t(width) * 4);
                              for (int y = begin; y < end; ++y) {
                                  blur.vertical(rowPass, y, width, height, blurred.data());
                                  combineClarityFast(in.row(y), blurred.data(), k, out.row(y), std::ptrdiff_t(width) * 4);
                              }
                          }});
    }
    if (c.sharpness > 0.01)
        convolution(_sharpenWeights(c.sharpness));
    return passes;
}

void AdjustEngine::_neighbourhoodPasses(PixelImage& current, const AdjustConfig& c)
{
    runPassesInBands(current, _neighbourhoodChain(c));
}

PixelImage AdjustEngine::apply(const PixelImage& image, const AdjustConfig& c)
{
    if (!c.needsPixelOps() || image.isNull())
        return image;
    // The first pass reads the given image (never written) into a buffer of its own, so no
    // copy of it is made up front; the neighbourhood passes then work that buffer in place.
    PixelImage current;
    if (_needsTonePass(c))
        _applyTonePass(image, current, c);
    else
        current = image.copy();
    _neighbourhoodPasses(current, c);
    return current;
}

PixelImage AdjustEngine::apply(PixelImage&& image, const AdjustConfig& c)
{
    if (!c.needsPixelOps() || image.isNull())
        return std::move(image);
    if (image.isShared())
        return apply(static_cast<const PixelImage&>(image), c);
    PixelImage current = std::move(image);
    if (_needsTonePass(c))
        _applyTonePass(current, current, c);
    _neighbourhoodPasses(current, c);
    return current;
}

std::optional<PixelImage> AdjustEngine::decodeApplied(const QByteArray& bytes, const AdjustConfig& c, int maxEdge)
{
    if (!c.needsPixelOps() || !_needsTonePass(c)) {
        std::optional<PixelImage> image = decodeReduced(bytes, maxEdge);
        if (image)
            *image = apply(std::move(*image), c);
        return image;
    }
    const auto t = std::make_unique<ToneSettings>();
    _toneSettings(c, *t);
    // The tone pass turns the rows into sRGB itself: only the colours it has not seen yet.
    std::optional<PixelImage> image = decodeReduced(
        bytes, maxEdge, [&t](PixelImage& rows, int begin, int end, const SrgbConversion* colour) {
            _toneBand(rows, rows, *t, begin, end, colour);
        });
    if (!image || image->isNull())
        return image;
    _neighbourhoodPasses(*image, c);
    return image;
}

namespace {

// About as many rows as a decoder finishes at a time.
constexpr int tonePassBandRows = 48;

} // namespace

AdjustEngine::RowStages::RowStages(const AdjustConfig& config) : _config(config) {}

AdjustEngine::RowStages::~RowStages() = default;

bool AdjustEngine::RowStages::takesColour() const
{
    return _config.needsPixelOps() && _needsTonePass(_config);
}

std::vector<RowStage> AdjustEngine::RowStages::over(PixelImage& image, const SrgbConversion* colour)
{
    std::vector<RowStage> stages;
    if (colour && !takesColour()) {
        stages.push_back(
            {tonePassBandRows, 0, {}, [&image, colour](int begin, int end) { colour->convertRows(image, begin, end); }});
    }
    if (!_config.needsPixelOps())
        return stages;
    if (_needsTonePass(_config)) {
        _tone = std::make_unique<ToneSettings>();
        _toneSettings(_config, *_tone);
        // The bands go to every thread in turn: one table for all of them.
        _colours = std::make_unique<ToneColourCache>();
        _tone->sharedColours = _colours.get();
        stages.push_back({tonePassBandRows, 0, {}, [this, &image, colour](int begin, int end) {
                              _toneBand(image, image, *_tone, begin, end, colour);
                          }});
    }
    std::vector<RowPass> chain = _neighbourhoodChain(_config);
    if (!chain.empty()) {
        _passes = std::make_unique<BandPasses>(image, std::move(chain));
        stages.push_back(_passes->stage());
    }
    return stages;
}

QByteArray AdjustEngine::previewJpeg(const QByteArray& bytes, const AdjustConfig& config, int maxEdge)
{
    std::optional<PixelImage> adjusted = decodeApplied(bytes, config, maxEdge);
    if (!adjusted)
        return bytes;
    return encodeJpeg(*adjusted, previewQuality);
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
