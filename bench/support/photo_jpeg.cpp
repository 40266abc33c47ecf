/*
 * Generates a deterministic photo-like RGBA image from per-pixel arithmetic alone: sky and ground
 * split at a wavy horizon, a shaded skin-toned ellipse, a striped sign and hashed grain. The rows
 * are filled in independent ranges through parallelRows. photoLikeJpeg encodes that image once per
 * width, height and quality and hands out a reference into a mutex-guarded cache, so repeated
 * calls return the same bytes.
 */
#include "support/photo_jpeg.h"

#include "platform/async/worker_pool.h"
#include "platform/codec/jpeg_encode.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace quilra::bench {

namespace {

// Scrambles the bits with alternating shifts, xors and multiplies, so neighbouring pixel
// coordinates get unrelated grain.
inline std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline std::uint8_t channel(double v)
{
    // Clamps, then truncates: -3.2 gives 0, 300 gives 255, 127.9 gives 127.
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

PixelImage photoLikeImage(int width, int height, unsigned seed)
{
    PixelImage img = PixelImage::uninitialized(width, height);
    std::uint8_t* base = img.data();
    const double w = width, h = height;
    parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* p = base + std::ptrdiff_t(y) * width * 4;
            const double v = y / h;
            for (int x = 0; x < width; ++x, p += 4) {
                const double u = x / w;
                double r, g, b;
                if (v < 0.45 + 0.05 * std::sin(u * 9)) { // sky with clouds
                    const double cloud = 0.5 + 0.5 * std::sin(u * 23 + std::sin(v * 31) * 2) * std::sin(v * 17 + u * 5);
                    r = 90 + 60 * v + 90 * cloud;
                    g = 140 + 50 * v + 80 * cloud;
                    b = 215 + 30 * cloud;
                } else { // ground: foliage texture
                    const double leaf = std::sin(x * 0.21 + std::sin(y * 0.13) * 3) * std::sin(y * 0.17 + x * 0.05);
                    r = 70 + 50 * leaf + 40 * u;
                    g = 110 + 60 * leaf + 30 * v;
                    b = 50 + 30 * leaf;
                }
                // A face-like skin disc and a red sign with hard edges.
                const double dx = u - 0.32, dy = v - 0.55;
                // An ellipse reaching about 0.11 of the width either side of its centre and about
                // 0.073 of the height, since dy is weighted by 2.25. Shade is 1 at the centre and
                // 0.928 at the sides (1 - 6 × 0.012).
                if (dx * dx + dy * dy * 2.25 < 0.012) {
                    const double shade = 1 - 6 * (dx * dx + dy * dy);
                    r = 225 * shade;
                    g = 172 * shade;
                    b = 140 * shade;
                }
                if (u > 0.7 && u < 0.82 && v > 0.3 && v < 0.5) {
                    // A 24-pixel checkerboard: x and y both in 0..23 give a red cell, and x in
                    // 24..47 with the same y gives a near-white one.
                    const bool stripe = (x / 24 + y / 24) % 2 == 0;
                    r = stripe ? 230 : 250;
                    g = stripe ? 30 : 240;
                    b = stripe ? 40 : 235;
                }
                const std::uint32_t n = hash(std::uint32_t(x) * 7919u + std::uint32_t(y) * 104729u + seed);
                // n & 31 is 0..31, so the grain runs from -9.6 to 9.0 before the per-channel
                // scaling below.
                const double grain = double(int(n & 31) - 16) * 0.6;
                p[0] = channel(r + grain);
                p[1] = channel(g + grain * 0.8);
                p[2] = channel(b + grain * 1.1);
                p[3] = 255;
            }
        }
    });
    return img;
}

const QByteArray& photoLikeJpeg(int width, int height, int quality)
{
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int>, QByteArray> made;
    // The lock is held while encoding too, so concurrent callers never encode the same size twice.
    // Map nodes do not move, so the returned reference stays valid after later insertions.
    std::lock_guard lock(mutex);
    QByteArray& bytes = made[{width, height, quality}];
    if (bytes.isEmpty())
        bytes = encodeJpeg(photoLikeImage(width, height), quality);
    return bytes;
}

} // namespace quilra::bench
