/*
 * Decodes HEIF and AVIF files with libheif into QImages. The context, image handles and decoded
 * images are held in unique_ptrs with libheif's own release calls, so every early return frees
 * what was taken so far. decodeHeif reads the file, takes the primary image and, on request, tries
 * its first thumbnail before the primary. toQImage turns whichever handle it is given into an RGBA
 * QImage.
 */
#include "heif_source.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>

namespace quilra {

namespace {

// The three deleters let the unique_ptr aliases below release each libheif object with its
// matching free or release call.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

Handle thumbnailOf(const heif_image_handle* primary)
{
    heif_item_id id = 0;
    // Only one ID is asked for, so a file with several thumbnails gives just the first; a count
    // below one means there is none.
    if (heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1)
        return nullptr;
    heif_image_handle* thumb = nullptr;
    if (heif_image_handle_get_thumbnail(primary, id, &thumb).code != heif_error_Ok)
        return nullptr;
    return Handle(thumb);
}

QImage toQImage(const heif_image_handle* handle)
{
    heif_image* decoded = nullptr;
    // Asking for interleaved RGBA gives one plane of four bytes per pixel, which matches
    // QImage::Format_RGBA8888 below.
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    Image image(decoded);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    // The QImage constructor only wraps libheif's plane without owning it, and `image` releases
    // that plane on return, so the pixels must be copied.
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace

bool isHeif(const QByteArray& prefix)
{
    // Only files libheif reports as supported count; a HEIF file it recognises but cannot decode
    // is not taken.
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(prefix.constData()), int(prefix.size()))
        == heif_filetype_yes_supported;
}

QImage decodeHeif(const QString& path, bool preferThumbnail)
{
    Context context(heif_context_alloc());
    if (!context)
        return {};
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return {};
    // Locals are destroyed in reverse order, so the handles are released before the context that
    // owns their data.
    Handle handle(primary);
    if (preferThumbnail) {
        // A missing thumbnail, or one that fails to decode, falls through to the primary image.
        if (Handle thumb = thumbnailOf(handle.get())) {
            QImage image = toQImage(thumb.get());
            if (!image.isNull())
                return image;
        }
    }
    return toQImage(handle.get());
}

} // namespace quilra
