#include "raw_image_decoder.h"

#include "failed_fast_decodes.h"
#include "file_kind.h"
#include "libraw_source.h"
#include "png_writer.h"
#include "raw_worker_pool.h"
#include "raw_worker_protocol.h"
#include "scale_down.h"

#include "platform/channel/messenger.h"
#include "platform/codec/heif_decode.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/fs/file_read.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quilra {

namespace {

constexpr int defaultMaxEdge = 4096;
constexpr int smallestMaxEdge = 512;
const QString badArgsCode = QStringLiteral("bad_args");
const QString badArgsMessage = QStringLiteral("path required");
const QString decodeFailedCode = QStringLiteral("decode_failed");

QThreadPool* makePool(const QString& name, int threads)
{
    auto* p = new QThreadPool();
    p->setObjectName(name);
    p->setMaxThreadCount(threads);
    p->setExpiryTimeout(30000);
    return p;
}

// A full RAW decode holds hundreds of megabytes, so decodes run on their own pool of at
// most one thread per core (each waiting on its worker process) rather than on an
// unbounded queue.
QThreadPool& decodePool()
{
    static QThreadPool* pool = makePool(QStringLiteral("quilra-raw-decode"), std::max(1, QThread::idealThreadCount()));
    return *pool;
}

// EXIF reads are cheap and must not queue behind full decodes.
QThreadPool& exifPool()
{
    static QThreadPool* pool = makePool(QStringLiteral("quilra-raw-exif"), 2);
    return *pool;
}

// The "path" of a well-formed argument map: a non-empty map with text keys only.
std::optional<QString> pathArgument(const Value& arguments)
{
    if (!arguments.isMap() || arguments.toMap().empty())
        return std::nullopt;
    for (const auto& [key, value] : arguments.toMap()) {
        if (!key.isText())
            return std::nullopt;
    }
    const Value path = arguments[QStringLiteral("path")];
    if (!path.isText())
        return std::nullopt;
    return path.toText();
}

// Any number, truncated toward zero; integers beyond the int range saturate. Non-finite
// numbers and non-numbers give the default.
int maxEdgeArgument(const Value& v)
{
    constexpr int lo = std::numeric_limits<int>::min();
    constexpr int hi = std::numeric_limits<int>::max();
    if (v.isInt())
        return int(std::clamp<std::int64_t>(v.toInt(), lo, hi));
    if (v.isDouble()) {
        const double d = std::trunc(v.toDouble());
        if (!std::isfinite(d))
            return defaultMaxEdge;
        return int(std::clamp(d, double(lo), double(hi)));
    }
    return defaultMaxEdge;
}

bool fastArgument(const Value& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isInt())
        return v.toInt() != 0;
    if (v.isDouble())
        return v.toDouble() != 0;
    return true;
}

// JPEG, PNG, GIF, WebP, TIFF and HEIF files through the App's own decoders, with their
// size budgets and the JPEG scan limit; null when nothing decodes.
QImage readPlainImage(const QString& path, const QByteArray& signature, int maxEdge, bool preferThumbnail)
{
    try {
        const QByteArray bytes = readWholeFile(path);
        std::optional<PixelImage> image;
        if (isHeifImage(signature))
            image = decodeHeif(bytes, HeifDecodeOptions{preferThumbnail});
        else
            image = decodeReduced(bytes, maxEdge);
        return image ? scaleDown(toQImage(*image), maxEdge) : QImage();
    } catch (const std::exception&) {
        return {};
    }
}

QString decodeFailedMessage()
{
    return QString::fromUtf8(DecodeError(DecodeError::cannotCreateImage).what());
}

} // namespace

DecodeError::DecodeError(Case c) : std::runtime_error("Could not demosaic RAW"), _case(c) {}

void RawImageDecoder::register_(Messenger& messenger)
{
    messenger.setHandler(QString::fromLatin1(channelName), [](const MethodCall& call, Reply reply) {
        if (call.method == QLatin1String("decodeToPng"))
            handleDecode(call, reply);
        else if (call.method == QLatin1String("readExif"))
            handleExif(call, reply);
        else
            reply.notImplemented();
    });
}

void RawImageDecoder::handleDecode(const MethodCall& call, const Reply& reply)
{
    const std::optional<QString> path = pathArgument(call.arguments);
    if (!path) {
        reply.error(badArgsCode, badArgsMessage);
        return;
    }
    const int maxEdge = maxEdgeArgument(call.arguments[QStringLiteral("maxEdge")]);
    const bool fast = fastArgument(call.arguments[QStringLiteral("fast")]);
    decodePool().start([path = *path, maxEdge = std::max(maxEdge, smallestMaxEdge), fast, reply] {
        try {
            // The full attempt that follows a failed fast one would run the same decoders again.
            if (!fast && failedFastDecodes().contains(path, maxEdge)) {
                reply.error(decodeFailedCode, decodeFailedMessage());
                return;
            }
            rawworker::Request request;
            request.kind = rawworker::RequestKind::decodeToPng;
            request.path = path;
            request.maxEdge = maxEdge;
            request.fast = fast;
            const RawWorkerDeadlines deadlines = rawWorkerDeadlines();
            // A worker that overruns its deadline or dies gives no answer, like a failed decode.
            bool overran = false;
            const std::optional<QByteArray> answer = rawDecodeWorkers().call(
                rawworker::encodeRequest(request), fast ? deadlines.fast : deadlines.full, &overran);
            std::optional<QByteArray> png = answer ? rawworker::decodeDecodeAnswer(*answer) : std::nullopt;
            if (png && !png->isEmpty()) {
                reply.success(std::move(*png));
                return;
            }
            // Every decoder answered that it found nothing, or one computed past the deadline.
            // A worker that died or waited (memory, a slow disk) may fare better next time.
            if (fast && (answer || overran))
                failedFastDecodes().remember(path, maxEdge);
        } catch (...) {
        }
        reply.error(decodeFailedCode, decodeFailedMessage());
    });
}

void RawImageDecoder::handleExif(const MethodCall& call, const Reply& reply)
{
    const std::optional<QString> path = pathArgument(call.arguments);
    if (!path) {
        reply.error(badArgsCode, badArgsMessage);
        return;
    }
    exifPool().start([path = *path, reply] {
        ValueMap map;
        try {
            rawworker::Request request;
            request.kind = rawworker::RequestKind::readExif;
            request.path = path;
            const std::optional<QByteArray> answer =
                rawExifWorkers().call(rawworker::encodeRequest(request), rawWorkerDeadlines().exif);
            if (const auto tags = answer ? rawworker::decodeExifAnswer(*answer) : std::nullopt) {
                for (auto it = tags->cbegin(); it != tags->cend(); ++it)
                    map.insert(it.key(), it.value());
            }
        } catch (...) {
            map = {};
        }
        reply.success(std::move(map));
    });
}

// The two attempts differ: the fast order takes the embedded preview and then renders the
// mosaic; the full order renders and then falls back to the embedded preview, so that a
// file whose mosaic cannot be rendered still shows.
QByteArray RawImageDecoder::decodeToPng(const QString& path, int maxEdge, bool fast)
{
    std::optional<QByteArray> png = imageIOPng(path, maxEdge, !fast);
    if (!png)
        png = fast ? imageIOPng(path, maxEdge, true) : cirawPng(path, maxEdge);
    if (!png)
        throw DecodeError(DecodeError::cannotCreateImage);
    return std::move(*png);
}

// Camera RAW files are recognised by LibRaw opening them before any other reader: Qt's
// TIFF reader would take a DNG's or NEF's small first-IFD preview for the photo. For them
// `alwaysFromFull` chooses the rendered mosaic, otherwise the embedded preview.
std::optional<QByteArray> RawImageDecoder::imageIOPng(const QString& url, int maxEdge, bool alwaysFromFull)
{
    const QByteArray signature = fileSignature(url);
    if (signature.isEmpty())
        return std::nullopt;
    if (!isPlainImage(signature)) {
        if (std::unique_ptr<LibRawSource> raw = LibRawSource::open(url))
            return encodePng(alwaysFromFull ? raw->render(maxEdge) : raw->thumbnail(maxEdge));
    }
    return encodePng(readPlainImage(url, signature, maxEdge, !alwaysFromFull));
}

// The full order's second decoder: the embedded preview of a camera RAW file.
std::optional<QByteArray> RawImageDecoder::cirawPng(const QString& url, int maxEdge)
{
    if (isPlainImage(fileSignature(url)))
        return std::nullopt;
    std::unique_ptr<LibRawSource> raw = LibRawSource::open(url);
    if (!raw)
        return std::nullopt;
    return encodePng(raw->thumbnail(maxEdge));
}

std::optional<QByteArray> RawImageDecoder::encodePng(const QImage& image)
{
    return writePng(image);
}

} // namespace quilra
