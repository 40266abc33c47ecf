// libFuzzer target for the PNG decoder: any bytes, in every orientation, must either give
// an image or a CodecError, within the budgets.

#include "platform/codec/codec_error.h"
#include "platform/codec/png_decode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        quilra::decodePng(bytes, int(size % 8) + 1);
    } catch (const quilra::CodecError&) {
    }
    return 0;
}
