// libFuzzer target: the embedded-JPEG search of camera RAW files over arbitrary bytes.

#include "data/raw_preview.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto jpeg = RawPreview::embeddedJpeg(bytes)) {
        fuzz::require(jpeg->size() >= 2 && jpeg->size() <= bytes.size(), "the preview lies inside the file");
        fuzz::require(uchar(jpeg->at(0)) == 0xFF && uchar(jpeg->at(1)) == 0xD8, "the preview starts a JPEG");
    }
    return 0;
}
