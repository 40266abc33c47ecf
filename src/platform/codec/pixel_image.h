#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quilra {

// An 8-bit RGBA image with tightly packed rows (stride 4 × width, channels in R, G, B, A
// order, not premultiplied). Copies share the pixels until one of them is written through
// a non-const accessor, which then takes a private copy first; moves are free.
class PixelImage {
public:
    PixelImage() = default;
    // A width × height image of transparent black.
    PixelImage(int width, int height);
    // A width × height image whose pixels the caller writes before reading.
    static PixelImage uninitialized(int width, int height);
    // Takes `pixels`, width × height tightly packed, as its own (for buffers a library made).
    static PixelImage adopt(std::shared_ptr<std::uint8_t[]> pixels, int width, int height);
    // Copies rows of `width` RGBA pixels, `stride` bytes apart.
    static PixelImage fromRgba(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride);

    int width() const { return _width; }
    int height() const { return _height; }
    bool isNull() const { return !_data; }
    std::ptrdiff_t stride() const { return std::ptrdiff_t(_width) * 4; }
    std::size_t byteCount() const { return std::size_t(_width) * std::size_t(_height) * 4; }

    const std::uint8_t* constData() const { return _data.get(); }
    const std::uint8_t* data() const { return _data.get(); }
    std::uint8_t* data();
    const std::uint8_t* row(int y) const { return _data.get() + y * stride(); }
    std::uint8_t* row(int y) { return data() + y * stride(); }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + std::ptrdiff_t(x) * 4; }
    std::uint8_t* pixel(int x, int y) { return row(y) + std::ptrdiff_t(x) * 4; }

    // A private copy of the pixels.
    PixelImage copy() const;
    // True when both images read the same pixel buffer (one is an unchanged copy of the other).
    bool sharesDataWith(const PixelImage& other) const { return _data && _data == other._data; }
    // True when another copy reads the same pixels (writing would copy them first).
    bool isShared() const { return _data.use_count() > 1; }

    // Same size and same bytes.
    bool operator==(const PixelImage& other) const;

private:
    void detach();

    int _width = 0;
    int _height = 0;
    std::shared_ptr<std::uint8_t[]> _data;
};

} // namespace quilra
