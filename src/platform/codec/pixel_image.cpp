/*
 * Allocates, shares and copies PixelImage pixel buffers. allocate checks the size and takes a
 * block from allocateLarge, wrapping it in a shared_ptr whose deleter gives the block back through
 * releaseLarge. The constructor and factories build on it, and a non-const data() detaches first,
 * copying the pixels when another image holds the same buffer. A zero width or height leaves a
 * null 0 × 0 image.
 */
#include "platform/codec/pixel_image.h"

#include "platform/memory/large_buffer.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace quilra {

namespace {

std::shared_ptr<std::uint8_t[]> allocate(int width, int height)
{
    // Zero in either dimension gives no buffer rather than an error; only a negative size throws.
    if (width <= 0 || height <= 0) {
        if (width < 0 || height < 0)
            throw std::invalid_argument("negative image size");
        return {};
    }
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    // Dividing back catches a product that wrapped around size_t; the ptrdiff_t cap keeps every
    // byte offset into the buffer representable as a signed value.
    if (bytes / 4 / std::size_t(width) != std::size_t(height) ||
        bytes > std::size_t(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::length_error("image too large");
    // The block is captured whole so the deleter can return it as it came; the pointer shared_ptr
    // hands the deleter is ignored.
    const LargeBlock block = allocateLarge(bytes);
    // Should the control block fail to allocate, shared_ptr runs the deleter itself.
    return std::shared_ptr<std::uint8_t[]>(static_cast<std::uint8_t*>(block.data),
                                           [block](std::uint8_t*) { releaseLarge(block); });
}

} // namespace

PixelImage::PixelImage(int width, int height)
    : _width(width), _height(height), _data(allocate(width, height))
{
    // Without a buffer (a zero dimension), the size is reset to 0 × 0 so width() and height()
    // agree with isNull().
    if (_data)
        std::memset(_data.get(), 0, byteCount()); // a pooled block holds its last user's pixels
    else
        _width = _height = 0;
}

PixelImage PixelImage::uninitialized(int width, int height)
{
    PixelImage image;
    image._data = allocate(width, height);
    // Width and height are set only with a buffer, so a zero size stays 0 × 0.
    if (image._data) {
        image._width = width;
        image._height = height;
    }
    return image;
}

PixelImage PixelImage::adopt(std::shared_ptr<std::uint8_t[]> pixels, int width, int height)
{
    PixelImage image;
    // A null buffer or a non-positive size gives a null image, and the buffer passed in is
    // released on return.
    if (pixels && width > 0 && height > 0) {
        image._data = std::move(pixels);
        image._width = width;
        image._height = height;
    }
    return image;
}

PixelImage PixelImage::fromRgba(const std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride)
{
    PixelImage image = uninitialized(width, height);
    // Runs to the image's own height, which is 0 for a zero size, so nothing is read then; only
    // width × 4 bytes of each source row are copied, skipping any padding up to `stride`.
    for (int y = 0; y < image._height; ++y)
        std::memcpy(image._data.get() + y * image.stride(), rgba + y * stride, std::size_t(image.stride()));
    return image;
}

std::uint8_t* PixelImage::data()
{
    detach();
    return _data.get();
}

void PixelImage::detach()
{
    // A sole owner writes in place; a shared buffer is swapped for a private copy, leaving the
    // other images' pixels untouched.
    if (_data && _data.use_count() > 1)
        *this = copy();
}

PixelImage PixelImage::copy() const
{
    PixelImage image = uninitialized(_width, _height);
    // A null image copies to another null image.
    if (_data)
        std::memcpy(image._data.get(), _data.get(), byteCount());
    return image;
}

bool PixelImage::operator==(const PixelImage& other) const
{
    if (_width != other._width || _height != other._height)
        return false;
    // The same buffer, including two null buffers of 0 × 0 images, is equal without comparing
    // bytes.
    if (_data == other._data)
        return true;
    return std::memcmp(_data.get(), other._data.get(), byteCount()) == 0;
}

} // namespace quilra
