#include "features/workspace/workspace_workers.h"

#include "domain/state_error.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/qimage_bridge.h"

namespace quilra {

namespace {

QImage decodeForDisplay(const QByteArray& bytes)
{
    std::optional<PixelImage> image = decode(bytes);
    if (!image)
        throw CodecError("The photo's format is not supported");
    return toQImage(*image).copy();
}

} // namespace

WorkspaceWorkers WorkspaceWorkers::production()
{
    WorkspaceWorkers workers;
    workers.decode = [](QByteArray bytes) { return runOnWorker([bytes] { return decodeForDisplay(bytes); }); };
    workers.decodeWatermark = [](WatermarkConfig) -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; };
    workers.thumbnail = [](QByteArray bytes, int) -> QCoro::Task<QByteArray> { co_return bytes; };
    workers.adjustedPreview = [](QByteArray bytes, Json, int) -> QCoro::Task<QByteArray> { co_return bytes; };
    workers.histogram = [](QByteArray, Json, int) -> QCoro::Task<HistogramData> { co_return HistogramData::empty(); };
    workers.composeJpeg = [](ComposeRequest) -> QCoro::Task<QByteArray> {
        throw StateError(QStringLiteral("The export renderer is not available"));
        co_return QByteArray();
    };
    return workers;
}

} // namespace quilra
