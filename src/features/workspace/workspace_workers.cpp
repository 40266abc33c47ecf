/*
 * Sets up the production WorkspaceWorkers. Decoding, the watermark logo and composition go to one
 * shared OverlayRenderer, while the thumbnail, adjusted preview and histogram wrap domain
 * functions in runOnWorker. The preview and histogram workers both take a request map that
 * pixelRequest builds from the photo bytes, the adjust JSON (converted by valueFromJson) and the
 * edge limit.
 */
#include "features/workspace/workspace_workers.h"

#include "domain/adjust_engine.h"
#include "domain/histogram_workers.h"
#include "overlay/overlay_renderer.h"
#include "platform/async/worker_pool.h"
#include "platform/channel/value.h"

namespace quilra {

namespace {

// The JSON form of a record as the workers' request maps carry it.
Value valueFromJson(const Json& json)
{
    // The conversion recurses through arrays and objects; null and any JSON type not listed become
    // a null Value.
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    case Json::value_t::number_unsigned:
        return static_cast<std::int64_t>(json.get<std::uint64_t>());
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::array: {
        ValueList list;
        for (const Json& item : json)
            list.push_back(valueFromJson(item));
        return list;
    }
    case Json::value_t::object: {
        ValueMap map;
        for (const auto& [key, item] : json.items())
            map.insert(QString::fromStdString(key), valueFromJson(item));
        return map;
    }
    default:
        return nullptr;
    }
}

ValueMap pixelRequest(const QByteArray& bytes, const Json* adjust, int maxEdge)
{
    ValueMap request;
    request.insert("bytes", bytes);
    // A null adjust leaves the key out; both callers in this file pass one.
    if (adjust)
        request.insert("adjust", valueFromJson(*adjust));
    request.insert("maxEdge", maxEdge);
    return request;
}

// The one renderer; it holds no state and runs its work on the worker pool.
const OverlayRenderer& renderer()
{
    // As a function-local static, the renderer is built once on first use, and C++ makes that
    // initialization thread-safe.
    static const OverlayRenderer shared;
    return shared;
}

} // namespace

WorkspaceWorkers WorkspaceWorkers::production()
{
    WorkspaceWorkers workers;
    workers.decode = [](QByteArray bytes) { return renderer().decode(std::move(bytes)); };
    workers.decodeWatermark = [](WatermarkConfig config) { return renderer().decodeWatermark(std::move(config)); };
    workers.thumbnail = [](QByteArray bytes, QImage picture, int maxEdge) {
        // The worker lambda captures its own copies of the inputs, so they stay alive for the work
        // however the caller's frame changes.
        return runOnWorker([bytes, picture, maxEdge] { return makeThumbOfPicture(bytes, picture, maxEdge); });
    };
    workers.adjustedPreview = [](QByteArray bytes, Json adjust, int maxEdge) {
        return runOnWorker([bytes, adjust, maxEdge] {
            return adjustPreviewIsolate(pixelRequest(bytes, &adjust, maxEdge));
        });
    };
    workers.histogram = [](QByteArray bytes, Json adjust, int maxEdge) {
        return runOnWorker([bytes, adjust, maxEdge] {
            return histogramFromIsolateMap(histogramIsolate(pixelRequest(bytes, &adjust, maxEdge)));
        });
    };
    workers.composeJpeg = [](ComposeRequest r) {
        // A null watermark image becomes no logo, so the renderer gets an empty optional rather
        // than a null image.
        std::optional<QImage> logo;
        if (!r.watermarkImage.isNull())
            logo = r.watermarkImage;
        return renderer().composeJpeg(std::move(r.adjust), std::move(r.overlay), std::move(r.crop), std::move(r.exif),
                                      std::move(r.notes), std::move(r.bytes), std::move(logo),
                                      std::move(r.watermark));
    };
    return workers;
}

} // namespace quilra
