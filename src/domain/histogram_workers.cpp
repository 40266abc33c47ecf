/*
 * Holds the worker entry points for histograms and thumbnails, plus the decoding of a histogram
 * reply. histogramIsolate reads bytes, an adjustment map and an edge from the request, runs
 * HistogramMath, and packs the four count lists into a map of integer lists.
 * histogramFromIsolateMap reverses that packing and checks every list strictly. The two thumbnail
 * functions return the input bytes unchanged when no reduction applies; otherwise they encode a
 * reduced image as JPEG at thumbQuality. makeThumbOfPicture resizes rows in parallel from an
 * already decoded picture.
 */
#include "domain/histogram_workers.h"

#include "domain/histogram_math.h"
#include "domain/worker_request.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/resize.h"
#include "platform/math/safe_clamp.h"

#include <algorithm>
#include <limits>

namespace quilra {

namespace {

// The order must match the lists array in histogramFromIsolateMap.
const char* const listKeys[] = {"red", "green", "blue", "luma"};

// The request holds a 64-bit integer, so it is clamped to 0..INT_MAX before it is narrowed to int.
int edgeOf(const ValueMap& request, int fallback)
{
    const std::int64_t edge = worker_request::integer(request, "maxEdge", fallback);
    return static_cast<int>(safeClamp<std::int64_t>(edge, 0, std::numeric_limits<int>::max()));
}

Value countsValue(const HistogramData::Counts& counts)
{
    ValueList list;
    list.reserve(counts.size());
    for (const std::int64_t c : counts)
        list.emplace_back(c);
    return Value(std::move(list));
}

// Each failure throws WorkerRequestError naming the key: a missing or non-list value, a length
// other than 256, or an element that is not an integer.
HistogramData::Counts countsFrom(const ValueMap& reply, const char* key)
{
    const Value* value = reply.find(QString::fromLatin1(key));
    if (!value || !value->isList())
        throw WorkerRequestError(std::string("Histogram reply has no list \"") + key + "\"");
    const ValueList& list = value->toList();
    HistogramData::Counts counts{};
    if (list.size() != counts.size())
        throw WorkerRequestError(std::string("Histogram list \"") + key + "\" does not hold 256 counts");
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!list[i].isInt())
            throw WorkerRequestError(std::string("Histogram list \"") + key + "\" holds a value that is not an integer");
        counts[i] = list[i].toInt();
    }
    return counts;
}

} // namespace

ValueMap histogramIsolate(const ValueMap& request)
{
    const QByteArray bytes = worker_request::bytes(request, "bytes");
    const AdjustConfig config = AdjustConfig::fromJson(worker_request::map(request, "adjust"));
    const HistogramData h = HistogramMath::fromBytes(bytes, config, edgeOf(request, histogramDefaultEdge));
    return ValueMap{{"red", countsValue(h.red)},
                    {"green", countsValue(h.green)},
                    {"blue", countsValue(h.blue)},
                    {"luma", countsValue(h.luma)}};
}

// The first list that fails stops the whole read with an exception; a partly filled record is
// never returned.
HistogramData histogramFromIsolateMap(const ValueMap& reply)
{
    HistogramData h;
    HistogramData::Counts* lists[] = {&h.red, &h.green, &h.blue, &h.luma};
    for (int i = 0; i < 4; ++i)
        *lists[i] = countsFrom(reply, listKeys[i]);
    return h;
}

// With maxEdge 960, an 800×600 photo comes back as its original bytes; a 4000×3000 photo is
// re-encoded reduced.
QByteArray makeThumbIsolate(const ValueMap& request)
{
    const QByteArray bytes = worker_request::bytes(request, "bytes");
    const int maxEdge = edgeOf(request, thumbDefaultEdge);
    QSize full;
    const std::optional<PixelImage> reduced = decodeReduced(bytes, maxEdge, &full);
    if (!reduced || maxEdge >= std::max(full.width(), full.height()))
        return bytes;
    return encodeJpeg(*reduced, thumbQuality);
}

QByteArray makeThumbOfPicture(const QByteArray& bytes, const QImage& picture, int maxEdge)
{
    const QSize target = reducedSize(picture.size(), maxEdge);
    // A null picture, or a target that already equals the picture's size, returns the input bytes.
    if (picture.isNull() || target == picture.size())
        return bytes;
    // Read in place: the decoders' pictures are RGBA already, and a converted copy of a
    // huge one would cost as much as the picture itself.
    const QImage rgba = picture.format() == QImage::Format_RGBA8888 ? picture
                                                                    : picture.convertToFormat(QImage::Format_RGBA8888);
    const LinearResize resize(rgba.width(), rgba.height(), target.width(), target.height());
    PixelImage reduced = PixelImage::uninitialized(target.width(), target.height());
    // Each output row depends only on its two source rows and is written only by its own task, so
    // the row ranges can run on separate threads.
    parallelRows(target.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto [top, bottom] = resize.sourceRowsOf(y);
            resize.row(rgba.constScanLine(top), rgba.constScanLine(bottom), y, reduced.row(y));
        }
    }, 16);
    return encodeJpeg(reduced, thumbQuality);
}

} // namespace quilra
