// libFuzzer target: the shutter-count reader's walks over arbitrary bytes: the structured
// IFD search (in the EXIF segment of a JPEG and in the file as a TIFF) and the byte scan.

#include "data/shutter_count_reader.h"
#include "fuzz_support.h"

namespace quilra {

struct ShutterCountWalkProbe {
    static void run(QByteArrayView bytes)
    {
        const auto accepted = [](const std::optional<std::int64_t>& v) {
            return !v || ShutterCountReader::isAcceptedCount(*v);
        };
        if (const auto payload = ShutterCountReader::_jpegExifTiffPayload(bytes)) {
            fuzz::require(payload->data() >= bytes.data() && payload->data() + payload->size() <= bytes.data() + bytes.size(),
                          "the EXIF payload lies inside the file");
            fuzz::require(accepted(ShutterCountReader::_walkTiffForTag(*payload)), "walk count in range");
        }
        fuzz::require(accepted(ShutterCountReader::_walkTiffForTag(bytes)), "walk count in range");
        fuzz::require(accepted(ShutterCountReader::_blindScanTag(bytes)), "scanned count in range");
    }
};

} // namespace quilra

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    quilra::ShutterCountWalkProbe::run(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
