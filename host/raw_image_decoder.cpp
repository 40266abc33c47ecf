#include "raw_image_decoder.h"

#include "file_kind.h"
#include "heif_source.h"
#include "libraw_source.h"
#include "png_writer.h"
#include "scale_down.h"

#include "platform/channel/messenger.h"

#include <QImageReader>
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

// A full RAW decode holds hundreds of megabytes, so decodes run on their own pool of at
// most one thread per core rather than on an unbounded queue.
QThreadPool& decodePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setObjectName(QStringLiteral("quilra-raw-decode"));
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(30000);
        return p;
    }();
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

QImage readWithQt(const QString& path, int maxEdge)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(scaledDownSize(size, maxEdge));
    return scaleDown(reader.read(), maxEdge);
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
    decodePool().start([path = *path, maxEdge, fast, reply] {
        try {
            reply.success(decodeToPng(path, std::max(maxEdge, smallestMaxEdge), fast));
        } catch (...) {
            // Whatever went wrong (no decoder took the file, memory ran out), no image came.
            reply.error(decodeFailedCode, QString::fromUtf8(DecodeError(DecodeError::cannotCreateImage).what()));
        }
    });
}

void RawImageDecoder::handleExif(const MethodCall& call, const Reply& reply)
{
    const std::optional<QString> path = pathArgument(call.arguments);
    if (!path) {
        reply.error(badArgsCode, badArgsMessage);
        return;
    }
    decodePool().start([path = *path, reply] {
        ValueMap map;
        try {
            const QMap<QString, QString> tags = readExifTags(path);
            for (auto it = tags.cbegin(); it != tags.cend(); ++it)
                map.insert(it.key(), it.value());
        } catch (...) {
            map = {};
        }
        reply.success(std::move(map));
    });
}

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
// TIFF reader would take a DNG's or NEF's small first-IFD preview for the photo.
std::optional<QByteArray> RawImageDecoder::imageIOPng(const QString& url, int maxEdge, bool alwaysFromFull)
{
    const QByteArray signature = fileSignature(url);
    if (signature.isEmpty())
        return std::nullopt;
    QImage image;
    if (!isPlainImage(signature)) {
        if (std::unique_ptr<LibRawSource> raw = LibRawSource::open(url)) {
            if (!alwaysFromFull)
                image = raw->thumbnail(maxEdge);
            if (image.isNull())
                image = raw->render(maxEdge);
            return encodePng(image);
        }
    }
    if (isHeif(signature))
        image = scaleDown(decodeHeif(url, !alwaysFromFull), maxEdge);
    else
        image = readWithQt(url, maxEdge);
    return encodePng(image);
}

std::optional<QByteArray> RawImageDecoder::cirawPng(const QString& url, int maxEdge)
{
    if (isPlainImage(fileSignature(url)))
        return std::nullopt;
    std::unique_ptr<LibRawSource> raw = LibRawSource::open(url);
    if (!raw)
        return std::nullopt;
    return encodePng(raw->render(maxEdge));
}

std::optional<QByteArray> RawImageDecoder::encodePng(const QImage& image)
{
    return writePng(image);
}

} // namespace quilra
