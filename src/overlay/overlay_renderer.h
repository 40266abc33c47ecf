#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace quilra {

// Turns encoded bytes into drawable images, loads the watermark logo and renders one
// finished photo into the bytes of an exported JPEG. Holds no state; every decode and
// every export runs on a worker of the pool, with its own copies of what it uses.
class OverlayRenderer {
public:
    // The built-in logo, an application resource.
    static constexpr const char* bundledLogoPath = ":/assets/branding/quilra_zq_logo.png";

    // The first frame at full size, upright. When the bytes cannot be decoded, the largest
    // JPEG embedded in them is tried; without one, the first failure is thrown (CodecError).
    QCoro::Task<QImage> decode(QByteArray bytes) const;

    // The logo's bytes: none for the source `none` and for a file path that is unset or
    // names no file; the built-in logo's for `bundled`. A failing read throws.
    QCoro::Task<std::optional<QByteArray>> watermarkBytes(WatermarkConfig config) const;

    // The decoded logo, or none when there are no bytes. An undecodable logo throws.
    QCoro::Task<std::optional<QImage>> decodeWatermark(WatermarkConfig config) const;

    // The exported JPEG of `sourceBytes`: the embedded JPEG of a RAW or TIFF file, the
    // per-pixel adjustments at full size (when any is set and the codec reads the photo),
    // then the crop painted with colour adjustments, masks, vignette, logo and caption, at
    // the crop's own pixel size, encoded at quality 92 without metadata. `watermark` is the
    // caller's decoded logo; without one the logo is decoded here when the settings place one.
    QCoro::Task<QByteArray> composeJpeg(AdjustConfig adjust, OverlayConfig overlay, CropConfig crop, ExifData exif,
                                        QString notes, QByteArray sourceBytes, std::optional<QImage> watermark,
                                        WatermarkConfig watermarkConfig) const;

    // How composeJpegNow goes over a photo it could take in one pass (see _composeInOnePass):
    // the way it judges the faster, or the one given, for benchmarks and tests that compare
    // the two. Both make the same bytes.
    enum class ExportWay { chosen, onePass, staged };
    static void setExportWay(ExportWay way);

    // composeJpeg's work on the calling thread.
    static QByteArray composeJpegNow(const AdjustConfig& adjust, const OverlayConfig& overlay, const CropConfig& crop,
                                     const ExifData& exif, const QString& notes, const QByteArray& sourceBytes,
                                     const std::optional<QImage>& watermark, const WatermarkConfig& watermarkConfig);

private:
    // decode's work on the calling thread.
    static QImage _decodeNow(const QByteArray& bytes);
    // One attempt through the codec.
    static QImage _decodeCodec(const QByteArray& bytes);
    static std::optional<QByteArray> _watermarkBytesNow(const WatermarkConfig& config);
    static std::optional<QImage> _decodeWatermarkNow(const WatermarkConfig& config);
    // The photo to paint: the per-pixel adjustments at full size, as their re-encoding at
    // the pixel stage's quality decodes; the bytes as given, decoded, when no per-pixel
    // adjustment is set or the codec cannot read them.
    static QImage _pixelStagePhoto(const QByteArray& selected, const AdjustConfig& adjust);
    // composeJpegNow going down the photo once, for an upright JPEG with per-pixel
    // adjustments whose crop keeps the whole photo at its own size: each band of rows is
    // decoded, adjusted, re-encoded at the pixel stage's quality, painted and encoded while
    // the rows below it are still being decoded, in the rows' own memory, which the encoder
    // hands back as it goes. The same bytes; none, having given back what it held, for
    // other photos and settings or on any failure, for the usual way to take over.
    static std::optional<QByteArray> _composeInOnePass(const AdjustConfig& adjust, const OverlayConfig& overlay,
                                                       const CropConfig& crop, const ExifData& exif,
                                                       const QString& notes, const QByteArray& selected,
                                                       const std::optional<QImage>& watermark,
                                                       const WatermarkConfig& watermarkConfig);
};

} // namespace quilra
