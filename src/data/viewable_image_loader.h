#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace quilra {

// Displayable bytes for any file, in the viewer's full quality or the tiles' preview
// quality. RAW and TIFF files go through a disk cache, the embedded JPEG (RAW only) and
// then the host's decoder; what they give is cached. Errors reading the source file are
// passed on; cache and channel failures only cost a reload.
class ViewableImageLoader {
public:
    ViewableImageLoader() = delete;

    static QCoro::Task<std::optional<QByteArray>> load(QString path);
    static QCoro::Task<std::optional<QByteArray>> loadPreview(QString path);

    // How much of a RAW file is searched for an embedded JPEG.
    static constexpr std::int64_t fullJpegBound = 24 * 1024 * 1024;
    static constexpr std::int64_t previewJpegBound = 12 * 1024 * 1024;
    static constexpr int fullMaxEdge = 2560;
    static constexpr int previewMaxEdge = 720;

private:
    enum class _CacheQuality { full, preview };

    static QCoro::Task<std::optional<QByteArray>> _load(QString path, _CacheQuality quality);
    static QCoro::Task<std::optional<QByteArray>> _embeddedJpegBounded(QString file, std::int64_t bound);
    // Any failure on the way (no support folder, folder creation, the source's status) gives
    // none, which turns the cache off for that call. Blocking: call it off the UI thread.
    static std::optional<QString> _cacheFile(const QString& path, _CacheQuality quality);
    static QCoro::Task<std::optional<QByteArray>> _readCache(QString path, _CacheQuality quality);
    static QCoro::Task<> _writeCache(QString path, QByteArray bytes, _CacheQuality quality);
};

} // namespace quilra
