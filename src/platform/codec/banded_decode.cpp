// decodeReduced with work on the rows while the decoder goes on: the JPEG decoder hands on
// its rows in bands, each band of the result that they complete is reduced and worked on at
// once on the kernel pool, and what is left when the decoder is done, its thread finishes.

#include "platform/codec/image_decode.h"

#include "platform/async/band_queue.h"
#include "platform/async/worker_pool.h"
#include "platform/bytes/byte_source.h"
#include "platform/codec/jpeg_decode.h"
#include "platform/codec/jpeg_mpf_preview.h"
#include "platform/codec/orientation.h"
#include "platform/codec/resize.h"

#include <exception>
#include <stdexcept>

namespace quilra {

namespace {

// What of `colour` is left to converting work on rows [begin, end) of `image`: CMYK inks are
// converted here first.
const SrgbConversion* leftToWork(PixelImage& image, int begin, int end, const SrgbConversion* colour)
{
    if (!colour || !colour->cmyk())
        return colour;
    colour->convertRows(image, begin, end);
    return nullptr;
}

void workOnAll(PixelImage& image, const ConvertingRowWork& work, const SrgbConversion* colour = nullptr)
{
    if (image.isNull())
        return;
    parallelRows(
        image.height(), [&](int begin, int end) { work(image, begin, end, leftToWork(image, begin, end, colour)); }, 4);
}

RowStage colourStage(PixelImage& image, const SrgbConversionPtr& colour)
{
    RowStage stage;
    stage.work = [&image, colour](int begin, int end) { colour->convertRows(image, begin, end); };
    return stage;
}

// `inBands`: whether the decoder may convert the rows it makes on the kernel pool itself.
std::optional<PixelImage> decodeReducedWith(const QByteArray& bytes, int maxEdge, const ConvertingRowWork& work,
                                            bool inBands)
{
    if (sniffImageFormat(bytes) != ImageFormat::jpeg) {
        std::optional<PixelImage> image = decodeReduced(bytes, maxEdge);
        if (image)
            workOnAll(*image, work);
        return image;
    }
    const int orientation = exifOrientation(bytes);
    QSize target; // upright
    // The decoded rows themselves when they are the result's (stored turned, which per-pixel
    // work does not mind); otherwise they are reduced into `reduced` first, when upright.
    PixelImage* decoded = nullptr;
    bool inPlace = false;
    bool afterwards = false; // reduced and worked on once decoded
    std::optional<LinearResize> resize;
    PixelImage reduced;
    int handed = 0;
    // The decoder leaves the colours to the queue, whose work converts the rows once reduced.
    SrgbConversionPtr colour;
    std::exception_ptr failed; // what the work threw
    BandQueue queue([&](int begin, int end) {
        PixelImage& rows = inPlace ? *decoded : reduced;
        if (!inPlace)
            resize->rows(*decoded, reduced, begin, end);
        work(rows, begin, end, leftToWork(rows, begin, end, colour.get()));
    });
    const DecodedRows rows{
        [&](PixelImage& image, int, int end) {
            if (!decoded) {
                decoded = &image;
                const QSize stored = orientationSwapsAxes(orientation) ? target.transposed() : target;
                inPlace = image.width() == stored.width() && image.height() == stored.height();
                afterwards = !inPlace && orientation != 1;
                if (!inPlace && !afterwards) {
                    resize.emplace(image.width(), image.height(), target.width(), target.height());
                    reduced = PixelImage::uninitialized(target.width(), target.height());
                }
            }
            if (afterwards)
                return;
            const int ready = inPlace ? end : resize->rowsReadyFrom(end);
            if (ready > handed) {
                queue.add(handed, ready);
                handed = ready;
            }
        },
        [&](bool) {
            try {
                queue.finish();
            } catch (...) {
                failed = std::current_exception();
            }
        }};
    PixelImage image = decodeJpegUnconverted(
        bytes, orientation,
        [&](QSize upright) {
            target = reducedSize(upright, maxEdge);
            return maxEdge > 0 ? target : QSize();
        },
        &rows, colour, inBands);
    if (failed)
        std::rethrow_exception(failed);
    if (inPlace)
        return image;
    if (afterwards) {
        image = resizeLinear(image, target.width(), target.height());
        workOnAll(image, work, colour.get());
        return image;
    }
    return reduced;
}

} // namespace

std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, const RowWork& work)
{
    return decodeReducedWith(
        bytes, maxEdge,
        [&work](PixelImage& image, int begin, int end, const SrgbConversion* colour) {
            if (colour)
                colour->convertRows(image, begin, end);
            work(image, begin, end);
        },
        true);
}

std::optional<PixelImage> decodeReduced(const QByteArray& bytes, int maxEdge, const ConvertingRowWork& work)
{
    return decodeReducedWith(bytes, maxEdge, work, false);
}

std::optional<QSize> uprightJpegSize(const QByteArray& bytes)
{
    if (sniffImageFormat(bytes) != ImageFormat::jpeg || exifOrientation(bytes) != 1)
        return std::nullopt;
    ViewByteSource source(bytes);
    return jpegFrameSize(source, 0);
}

PixelImage decodeJpegInStages(const QByteArray& bytes, const StagesFor& stagesFor, int window, bool stagesConvert)
{
    if (!uprightJpegSize(bytes))
        throw std::invalid_argument("not a JPEG stored upright");
    std::optional<RowWave> wave;
    std::function<void()> stop;
    std::exception_ptr failure;
    SrgbConversionPtr colour; // the wave's first stage, on the pool, where the picture needs one
    const DecodedRows rows{
        [&](PixelImage& image, int, int end) {
            if (!wave && !failure) {
                try {
                    const SrgbConversion* left = stagesConvert && colour && !colour->cmyk() ? colour.get() : nullptr;
                    PictureStages made = stagesFor(image, left);
                    stop = std::move(made.stop);
                    if (colour && !left)
                        made.stages.insert(made.stages.begin(), colourStage(image, colour));
                    wave.emplace(image.height(), std::move(made.stages), window);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (wave)
                wave->rowsIn(end);
        },
        [&](bool decoded) {
            if (wave)
                wave->finish();
            if (!failure && wave)
                failure = wave->failure();
            if ((!decoded || failure) && stop)
                stop();
        },
        // Once a stage has failed, the rest of the picture is of no use.
        [&] { return failure || (wave && wave->failure()); }};
    PixelImage image;
    try {
        image = decodeJpegUnconverted(
            bytes, 1, [](QSize) { return QSize(); }, &rows, colour, !stagesConvert);
    } catch (const CodecError&) {
        if (!failure)
            throw;
    }
    if (!wave && !failure && !image.isNull()) {
        // A decoder that handed on no rows: the stages go over the finished picture.
        rows.rows(image, 0, image.height());
        rows.finish(true);
    }
    if (failure)
        std::rethrow_exception(failure);
    return image;
}

} // namespace quilra
