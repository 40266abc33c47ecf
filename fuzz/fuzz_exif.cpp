// libFuzzer target: the EXIF tag parser over arbitrary bytes, then the display formatters
// over every printable text it produces.

#include "data/exif_format.h"
#include "platform/exif/exif_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    // Wraps the fuzzer's buffer without copying; the buffer stays valid for the whole call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const ExifTagMap tags = ExifParser::parse(bytes);
    for (const ExifTag& tag : tags) {
        // Every formatter gets every tag's text, whatever tag it was meant for, so each must cope
        // with any printable text.
        const ExifFormat::Text t = tag.printable;
        ExifFormat::shutter(t);
        ExifFormat::shutterFromApex(t);
        ExifFormat::aperture(t);
        ExifFormat::maxAperture(t);
        ExifFormat::iso(t);
        ExifFormat::focalLength(t);
        ExifFormat::subjectDistance(t);
        ExifFormat::flash(t);
        ExifFormat::exposureComp(t);
        ExifFormat::metering(t);
        ExifFormat::exposureProgram(t);
        // The formatters that take several texts get the same text in every slot.
        ExifFormat::dateTime(t, t);
        ExifFormat::gps(t, t, t, t);
        // Results are discarded; only crashes and sanitizer reports count.
        tag.integer();
        tag.number();
    }
    return 0;
}
