/*
 * Decodes HEIF-family stills through libheif into PixelImage. The bytes are sniffed first, then
 * the primary image handle is read. When asked, the first listed thumbnail is tried if its aspect
 * matches. Every decode is checked against decodePixelBudget beforehand, using the sizes libheif
 * may allocate. Decoding asks for interleaved 8-bit RGBA with the file's transformations applied,
 * then converts to sRGB from the colour statements gathered off the handle. Every libheif object
 * is held by a unique_ptr with its release function, so a CodecError thrown by check() at any step
 * still frees what was allocated.
 */
#include "platform/codec/heif_decode.h"

#include "platform/bytes/format_sniff.h"
#include "platform/codec/colour_profile.h"
#include "platform/codec/heif_decode_size.h"
#include "platform/codec/image_decode.h"

#include <libheif/heif.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace quilra {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

void check(const heif_error& error)
{
    // libheif may report an error with a null message, so the text falls back to "error".
    if (error.code != heif_error_Ok)
        throw CodecError(std::string("Could not decode the HEIF image: ") + (error.message ? error.message : "error"));
}

std::string tooLarge(long long width, long long height)
{
    return "Image too large to open (" + std::to_string(width) + " × " + std::to_string(height) + " pixels)";
}

// The output size, the stored size and a derived image's canvas must all fit the budget:
// libheif allocates the largest of them.
void checkBudget(const heif_image_handle* handle, std::optional<QSize> canvas)
{
    // long long keeps width·height from overflowing int. A missing canvas counts as 0 × 0 and so
    // always passes. The ispe pair is the stored size before transformations, which can differ
    // from the output size.
    const long long sizes[][2] = {
        {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)},
        {heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle)},
        {canvas ? canvas->width() : 0, canvas ? canvas->height() : 0},
    };
    for (const auto& s : sizes) {
        if (s[0] * s[1] > decodePixelBudget)
            throw CodecError(tooLarge(s[0], s[1]));
    }
}

// What a handle states of its colours: its ICC profile, then its nclx primaries and transfer.
ColourStatement colourOf(const heif_image_handle* handle)
{
    ColourStatement statement;
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    // An ICC profile that is empty or larger than maxColourProfileBytes is skipped, and so is one
    // that fails to read. The nclx code points are still consulted afterwards.
    if (size > 0 && size <= std::size_t(maxColourProfileBytes)) {
        QByteArray icc(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            statement.emplace_back(std::move(icc));
    }
    heif_color_profile_nclx* nclx = nullptr;
    // libheif allocates the nclx struct and it is freed here, right after its two code points are
    // copied out.
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        statement.push_back(codePointsColourProfile(nclx->color_primaries, nclx->transfer_characteristics));
        heif_nclx_color_profile_free(nclx);
    }
    return statement;
}

// `main`: the image whose colours a thumbnail shares where it states none of its own.
PixelImage decodeHandle(const heif_image_handle* handle, const heif_image_handle* main = nullptr)
{
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    // With transformations applied, rotation, mirroring and clean-aperture crop happen inside
    // libheif. convert_hdr_to_8bit turns higher bit depths into the 8-bit channels that
    // PixelImage::fromRgba reads.
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    check(heif_decode_image(handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()));
    std::unique_ptr<heif_image, ImageFree> image(rawImage);

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // A missing plane or a non-positive size is treated as damaged data rather than returned as an
    // empty image.
    if (!data || width <= 0 || height <= 0)
        throw CodecError("Could not decode the HEIF image");
    PixelImage out = PixelImage::fromRgba(data, width, height, stride);
    ColourStatement statement = colourOf(handle);
    if (main) {
        const ColourStatement shared = colourOf(main);
        // The main image's statements go after the thumbnail's own, so the thumbnail's colours are
        // listed first.
        statement.insert(statement.end(), shared.begin(), shared.end());
    }
    // libheif gives every picture as RGB here, a monochrome one too.
    const PixelModel model = heif_image_handle_has_alpha_channel(handle) ? PixelModel::rgba : PixelModel::rgb;
    // When srgbConversionFor gives none, the pixels are returned as decoded.
    if (const SrgbConversionPtr colour = srgbConversionFor(statement, model))
        colour->convert(out);
    return out;
}

// A thumbnail of the photo's shape (a crop of it would show another picture).
bool thumbnailFits(const heif_image_handle* primary, const heif_image_handle* thumb)
{
    const double pw = heif_image_handle_get_width(primary), ph = heif_image_handle_get_height(primary);
    const double tw = heif_image_handle_get_width(thumb), th = heif_image_handle_get_height(thumb);
    if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0)
        return false;
    // Aspect ratios must agree within 1 % of the primary's. A 320 × 240 thumbnail of a 4032 × 3024
    // photo (both 1.333) fits, but 320 × 320 (1.0) differs by 0.333 > 0.0133 and is rejected.
    return std::abs(tw / th - pw / ph) <= 0.01 * (pw / ph);
}

} // namespace

bool isHeifImage(const QByteArray& bytes)
{
    // The cheap ISO-media sniff runs before libheif sees the bytes. The length is capped at
    // INT_MAX for libheif's int parameter.
    if (bytes.size() < 12 || !sniff::isIsoMedia(bytes))
        return false;
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(std::min<qsizetype>(bytes.size(), INT_MAX)));
    // Files libheif recognises but cannot decode still count, so decodeHeif throws for them
    // instead of returning none.
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

std::optional<PixelImage> decodeHeif(const QByteArray& bytes, const HeifDecodeOptions& decodeOptions)
{
    if (!isHeifImage(bytes))
        return std::nullopt;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        throw CodecError("Could not decode the HEIF image: out of memory");
    // The context reads `bytes` in place without copying, so the context must not outlive them. It
    // is destroyed when this function returns, while `bytes` is still held by the caller.
    check(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()),
                                                     nullptr));
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    // The outputs are reset first, so `usedThumbnail` stays false on every path that ends with the
    // primary image.
    if (decodeOptions.usedThumbnail)
        *decodeOptions.usedThumbnail = false;
    if (decodeOptions.photoSize)
        *decodeOptions.photoSize = QSize(heif_image_handle_get_width(handle.get()),
                                         heif_image_handle_get_height(handle.get()));
    if (decodeOptions.preferThumbnail) {
        heif_item_id id = 0;
        heif_image_handle* rawThumb = nullptr;
        // Only the first thumbnail ID is asked for.
        if (heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &id, 1) == 1
            && heif_image_handle_get_thumbnail(handle.get(), id, &rawThumb).code == heif_error_Ok) {
            std::unique_ptr<heif_image_handle, HandleFree> thumb(rawThumb);
            if (thumbnailFits(handle.get(), thumb.get())) {
                try {
                    // The thumbnail's budget is checked against the canvas its own item declares.
                    // The primary handle is passed along so the thumbnail can share its colour
                    // statements.
                    checkBudget(thumb.get(), heifDerivedCanvasSize(bytes, id));
                    PixelImage image = decodeHandle(thumb.get(), handle.get());
                    if (decodeOptions.usedThumbnail)
                        *decodeOptions.usedThumbnail = true;
                    return image;
                } catch (const CodecError&) {
                    // A damaged or oversized thumbnail: the photo itself may still decode.
                }
            }
        }
    }
    // The primary image's budget is checked before it is decoded.
    checkBudget(handle.get(), heifDerivedCanvasSize(bytes));
    return decodeHandle(handle.get());
}

} // namespace quilra
