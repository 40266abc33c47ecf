// libFuzzer target: the EXIF orientation of every container and the TIFF probe that tells
// camera RAW files from plain TIFF images.

#include "fuzz_support.h"
#include "platform/codec/orientation.h"
#include "platform/codec/probe_tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    const int orientation = exifOrientation(fuzz::bytesOf(data, size));
    fuzz::require(orientation >= 1 && orientation <= 8, "orientation is 1..8");
    const TiffProbe probe = probeTiff(data, size);
    fuzz::require(probe.orientation >= 1 && probe.orientation <= 8, "probed orientation is 1..8");
    fuzz::require(probe.valid || probe.orientation == 1, "no orientation without a readable IFD");
    return 0;
}
