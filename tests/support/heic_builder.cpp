/*
 * Encodes HEIC test files with libheif. solid() paints a one-colour picture, heifImageOf() copies
 * a picture into a libheif RGB image, and encodeHeic() encodes the primary image and an optional
 * thumbnail, then writes the context into a byte array. Each libheif object is held by a
 * unique_ptr with its matching release deleter, so every early return of an empty array frees
 * whatever was created so far.
 */
#include "support/heic_builder.h"

#include <libheif/heif.h>

#include <memory>

namespace quilra::test {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

// Copies the first three bytes of each four-byte pixel and drops the fourth. Returns null when
// libheif cannot create the image or its plane.
std::unique_ptr<heif_image, ImageFree> heifImageOf(const PixelImage& picture)
{
    heif_image* raw = nullptr;
    if (heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw).code
        != heif_error_Ok)
        return nullptr;
    std::unique_ptr<heif_image, ImageFree> image(raw);
    if (heif_image_add_plane(raw, heif_channel_interleaved, picture.width(), picture.height(), 8).code != heif_error_Ok)
        return nullptr;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t* in = picture.row(y);
        // Rows are addressed through libheif's stride, which may be wider than three bytes per
        // pixel.
        uint8_t* out = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < picture.width(); ++x) {
            out[x * 3] = in[x * 4];
            out[x * 3 + 1] = in[x * 4 + 1];
            out[x * 3 + 2] = in[x * 4 + 2];
        }
    }
    return image;
}

PixelImage solid(QSize size, unsigned rgb)
{
    // Splits 0xRRGGBB into bytes with full alpha: 0x336699 gives 0x33, 0x66, 0x99, 255.
    PixelImage image = PixelImage::uninitialized(size.width(), size.height());
    for (int y = 0; y < size.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < size.width(); ++x, p += 4) {
            p[0] = uint8_t(rgb >> 16);
            p[1] = uint8_t(rgb >> 8);
            p[2] = uint8_t(rgb);
            p[3] = 255;
        }
    }
    return image;
}

} // namespace

bool canEncodeHeic()
{
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

QByteArray encodeHeic(const PixelImage& photo, int thumbnailBox, const PixelImage* thumbnailPicture, int quality)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!context
        || heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    // The speed of encoding matters here, not its size.
    heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");

    const auto primary = heifImageOf(photo);
    heif_image_handle* rawHandle = nullptr;
    if (!primary
        || heif_context_encode_image(context.get(), primary.get(), encoder.get(), nullptr, &rawHandle).code
            != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (thumbnailBox > 0) {
        // With a null thumbnailPicture, the already converted primary is reused as the thumbnail
        // source, so no second copy is made.
        const auto picture = thumbnailPicture ? heifImageOf(*thumbnailPicture) : nullptr;
        heif_image_handle* thumb = nullptr;
        if (heif_context_encode_thumbnail(context.get(), picture ? picture.get() : primary.get(), handle.get(),
                                          encoder.get(), nullptr, thumbnailBox, &thumb)
                .code
            != heif_error_Ok)
            return {};
        // Writing the file only needs the context, so the thumbnail's handle is released here.
        if (thumb)
            heif_image_handle_release(thumb);
    }
    QByteArray out;
    // The version 1 writer's callback appends each chunk libheif hands it to the QByteArray passed
    // as userdata.
    heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* userdata) {
                           static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok)
        return {};
    return out;
}

QByteArray solidHeic(QSize size, unsigned rgb, int thumbnailBox, unsigned thumbnailRgb, QSize thumbnailPicture)
{
    // The thumbnail picture is built even when thumbnailBox is 0, in which case encodeHeic ignores
    // it; quality is fixed at 90.
    const PixelImage thumbnail = solid(thumbnailPicture.isEmpty() ? size : thumbnailPicture, thumbnailRgb);
    return encodeHeic(solid(size, rgb), thumbnailBox, &thumbnail, 90);
}

} // namespace quilra::test
