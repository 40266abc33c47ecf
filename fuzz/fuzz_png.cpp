// libFuzzer target for the PNG decoder: any bytes, in every orientation, must either give
// an image or a CodecError, within the budgets. The thumbnail decoder must give either
// nothing or the very pixels of the PNG decoder, refusing image data past the rows or not;
// the thumbnail's texts are read within their bounds.

#include "platform/codec/codec_error.h"
#include "platform/codec/png_decode.h"
#include "platform/image_cache/thumbnail_png.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        quilra::decodePng(bytes, int(size % 8) + 1);
    } catch (const quilra::CodecError&) {
    }
    if (const std::optional<quilra::PixelImage> fast = quilra::decodeThumbnailPng(bytes, 1024)) {
        for (const auto pastRows : {quilra::PngDataPastRows::shown, quilra::PngDataPastRows::refused}) {
            const quilra::PixelImage whole = quilra::decodePng(bytes, 1, 0, nullptr, pastRows);
            if (whole.width() != fast->width() || whole.height() != fast->height()
                || std::memcmp(whole.constData(), fast->constData(), std::size_t(whole.byteCount())) != 0)
                std::abort();
        }
    }
    (void)quilra::thumbnailTexts(bytes);
    return 0;
}
