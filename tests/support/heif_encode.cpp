/*
 * Encodes a HEIC with libheif using plain pointers and explicit releases at the end. rgbImage
 * converts pictures; encodeHeic encodes the primary image and, when one is given, a thumbnail,
 * then writes the context into a QByteArray. Only a missing HEVC encoder gives an empty result;
 * the results of the other libheif calls are not checked.
 */
#include "support/heif_encode.h"

#include <libheif/heif.h>

#include <cstdint>

namespace quilra::test {

namespace {

// Returns a new image that the caller must release with heif_image_release; the fourth byte of
// each source pixel is dropped.
heif_image* rgbImage(const PixelImage& picture)
{
    heif_image* image = nullptr;
    heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.row(y);
        std::uint8_t* out = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < picture.width(); ++x) {
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
    }
    return image;
}

} // namespace

// Here quality is the second parameter and the thumbnail's box the last.
QByteArray encodeHeic(const PixelImage& primary, int quality, const PixelImage* thumbnail, int thumbnailBox)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, quality);
    heif_image* image = rgbImage(primary);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, image, encoder, nullptr, &handle);
    heif_image* small = thumbnail ? rgbImage(*thumbnail) : nullptr;
    heif_image_handle* thumb = nullptr;
    if (small)
        heif_context_encode_thumbnail(context, small, handle, encoder, nullptr, thumbnailBox, &thumb);
    QByteArray out;
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &out);
    // Handles and images are released before the encoder, and the context is freed last.
    if (thumb)
        heif_image_handle_release(thumb);
    if (handle)
        heif_image_handle_release(handle);
    if (small)
        heif_image_release(small);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

} // namespace quilra::test
