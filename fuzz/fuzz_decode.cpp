// libFuzzer target: the codec's content-sniffed decode. Inputs whose stored size exceeds a
// small pixel budget are skipped, so that the run explores the decoders rather than the
// allocator; the codec's own budget is tested elsewhere.

#include "fuzz_support.h"
#include "platform/bytes/byte_reader.h"
#include "platform/bytes/format_sniff.h"
#include "platform/codec/image_decode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <exception>

namespace {

constexpr long long fuzzPixelBudget = 1 << 20;

bool withinBudget(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // A GIF is read onto its logical screen grown to the first frame, which the reader may
    // not report.
    if (quilra::sniff::isGif(bytes)) {
        const quilra::ByteReader header(bytes, true);
        size = QSize(std::max<int>(header.u16(6).value_or(0), size.width()),
                     std::max<int>(header.u16(8).value_or(0), size.height()));
    }
    return !size.isValid() || (long long)size.width() * size.height() <= fuzzPixelBudget;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // The image plugins warn about every damaged input; the run only needs its crashes.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quilra;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ImageFormat format = sniffImageFormat(bytes);
    // HEIF files go to libheif, whose sizes this budget does not see; they are left out.
    if (format == ImageFormat::unknown || format == ImageFormat::heif || !withinBudget(bytes))
        return 0;
    try {
        QSize full;
        const auto image = decodeReduced(bytes, 256, &full);
        fuzz::require(image.has_value(), "a recognised format decodes or throws");
        fuzz::require(image->width() <= 256 && image->height() <= 256, "the reduced size holds");
    } catch (const std::exception&) {
        // Damaged data is reported as an error; that is the expected outcome.
    }
    return 0;
}
