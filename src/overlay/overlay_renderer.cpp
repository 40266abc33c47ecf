#include "overlay/overlay_renderer.h"

#include "data/raw_preview.h"
#include "domain/adjust_engine.h"
#include "domain/canvas_resample.h"
#include "domain/crop_math.h"
#include "domain/state_error.h"
#include "overlay/overlay_composer.h"
#include "platform/async/worker_pool.h"
#include "platform/codec/image_decode.h"
#include "platform/codec/jpeg_encode.h"
#include "platform/codec/qimage_bridge.h"
#include "platform/fonts/app_fonts.h"
#include "platform/fs/file_read.h"
#include "platform/math/safe_clamp.h"
#include "platform/memory/large_buffer.h"

#include <QFile>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <exception>

namespace quilra {

namespace {

constexpr int pixelStageQuality = 95;
constexpr int exportQuality = 92;
constexpr int maxSide = 100000;
// Going down the photo in one pass: the rows the decoder may be ahead of the painting, and
// the bands of the re-encoding, tall enough that setting up its coders costs little.
constexpr int onePassWindow = 320;
constexpr int roundTripBandRows = 128;

std::atomic<OverlayRenderer::ExportWay> exportWay{OverlayRenderer::ExportWay::chosen};

// A canvas side: rounded half away from zero, limited to 1..100000.
int canvasSide(double length)
{
    const double rounded = std::round(length);
    return static_cast<int>(safeClamp(rounded, 1.0, double(maxSide)));
}

} // namespace

void OverlayRenderer::setExportWay(ExportWay way)
{
    exportWay = way;
}

QImage OverlayRenderer::_decodeCodec(const QByteArray& bytes)
{
    std::optional<PixelImage> image = quilra::decode(bytes);
    if (!image)
        throw CodecError("The image format is not supported");
    return toQImage(std::move(*image));
}

QImage OverlayRenderer::_decodeNow(const QByteArray& bytes)
{
    std::exception_ptr first;
    try {
        return _decodeCodec(bytes);
    } catch (const std::exception&) {
        first = std::current_exception();
    }
    const std::optional<QByteArray> embedded = RawPreview::embeddedJpeg(bytes);
    if (!embedded || embedded->size() == bytes.size())
        std::rethrow_exception(first);
    return _decodeCodec(*embedded);
}

std::optional<QByteArray> OverlayRenderer::_watermarkBytesNow(const WatermarkConfig& config)
{
    switch (config.source) {
    case WatermarkSource::none:
        return std::nullopt;
    case WatermarkSource::bundled: {
        QFile asset(QString::fromLatin1(bundledLogoPath));
        if (!asset.open(QIODevice::ReadOnly))
            throw FileError(asset.fileName(), asset.errorString());
        return asset.readAll();
    }
    case WatermarkSource::file:
        break;
    }
    // Only a regular file is a logo: a folder, a FIFO or a dangling link gives none, as a
    // missing file does.
    if (!config.filePath || config.filePath->isEmpty() || !isRegularFile(*config.filePath))
        return std::nullopt;
    return readWholeFile(*config.filePath);
}

std::optional<QImage> OverlayRenderer::_decodeWatermarkNow(const WatermarkConfig& config)
{
    const std::optional<QByteArray> bytes = _watermarkBytesNow(config);
    if (!bytes)
        return std::nullopt;
    return _decodeNow(*bytes);
}

QCoro::Task<QImage> OverlayRenderer::decode(QByteArray bytes) const
{
    auto work = [bytes] { return _decodeNow(bytes); };
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<std::optional<QByteArray>> OverlayRenderer::watermarkBytes(WatermarkConfig config) const
{
    auto work = [config] { return _watermarkBytesNow(config); };
    co_return co_await runOnWorker(std::move(work));
}

QCoro::Task<std::optional<QImage>> OverlayRenderer::decodeWatermark(WatermarkConfig config) const
{
    auto work = [config] { return _decodeWatermarkNow(config); };
    co_return co_await runOnWorker(std::move(work));
}

QImage OverlayRenderer::_pixelStagePhoto(const QByteArray& selected, const AdjustConfig& adjust)
{
    if (!adjust.needsPixelOps())
        return _decodeNow(selected);
    // The decoded pixels are adjusted in place, the first pass while the decoder goes on.
    std::optional<PixelImage> adjusted;
    try {
        adjusted = AdjustEngine::decodeApplied(selected, adjust);
    } catch (const CodecError&) {
        adjusted.reset(); // the canvas stage decides whether the photo can be shown at all
    }
    if (!adjusted)
        return _decodeNow(selected);
    // What the re-encoded bytes decode to, in the adjusted pixels' own buffer.
    return jpegRoundTripPremultiplied(std::move(*adjusted), pixelStageQuality);
}

std::optional<QByteArray> OverlayRenderer::_composeInOnePass(const AdjustConfig& adjust, const OverlayConfig& overlay,
                                                             const CropConfig& crop, const ExifData& exif,
                                                             const QString& notes, const QByteArray& selected,
                                                             const std::optional<QImage>& watermark,
                                                             const WatermarkConfig& watermarkConfig)
{
    // With one kernel thread there is one core, and nothing for the decoding to overlap
    // with: the staged way is then the faster.
    const ExportWay way = exportWay;
    if (!adjust.needsPixelOps() || way == ExportWay::staged ||
        (way == ExportWay::chosen && kernelPool().maxThreadCount() <= 1))
        return std::nullopt;
    const std::optional<QSize> stored = uprightJpegSize(selected);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const int width = stored->width();
    const int height = stored->height();
    const QRectF source = CropMath::sourceRectForConfig(crop, width, height);
    if (source != QRectF(0, 0, width, height) || canvasSide(source.width()) != width ||
        canvasSide(source.height()) != height)
        return std::nullopt;

    AdjustEngine::RowStages pixelStages(adjust);
    // Before what reads or writes its memory, so that it goes after them on any failure.
    PixelImage photo;
    QImage logo;
    QImage canvas;
    std::optional<JpegRowEncoder> encoder;
    std::optional<OverlayComposer::OverBasePainter> painter;
    // The decoded rows are adjusted in place, re-encoded into the canvas's layout in place and
    // painted over in place; the encoder reads them there and gives their pages back.
    const StagesFor stages = [&](PixelImage& decoded, const SrgbConversion* colour) {
        PictureStages made{pixelStages.over(decoded, colour), [&encoder] { encoder->abandon(); }};
        std::vector<RowStage>& list = made.stages;
        std::uint8_t* const pixels = decoded.data();
        canvas = QImage(pixels, width, height, decoded.stride(), QImage::Format_ARGB32_Premultiplied);
        encoder.emplace(canvas, exportQuality, JpegRowEncoder::TakenRows::discard);
        painter.emplace(canvas, Qt::black, adjust, overlay, exif, notes, logo, watermarkConfig,
                        [&encoder](int rows) { encoder->rowsFinal(rows); });
        list.push_back({roundTripBandRows, 0, {}, [pixels, width, height](int begin, int end) {
                            jpegRoundTripPremultipliedRows(pixels, width, height, begin, end, pixelStageQuality);
                        }});
        list.push_back({OverlayComposer::OverBasePainter::bandRows, 0, {},
                        [&painter](int begin, int end) { painter->paintBand(begin, end); }});
        return made;
    };
    try {
        if (watermark)
            logo = *watermark;
        else if (watermarkConfig.source != WatermarkSource::none)
            logo = _decodeWatermarkNow(watermarkConfig).value_or(QImage());
        photo = decodeJpegInStages(selected, stages, onePassWindow, pixelStages.takesColour());
        painter->finish();
        painter.reset();
        logo = QImage();
        QByteArray jpeg = encoder->finish();
        encoder.reset();
        canvas = QImage();
        photo = PixelImage();
        LargeBufferPool::shared().returnFreedHeapWhenIdle();
        return jpeg;
    } catch (const std::exception&) {
        if (encoder)
            encoder->abandon();
        return std::nullopt;
    }
}

QByteArray OverlayRenderer::composeJpegNow(const AdjustConfig& adjust, const OverlayConfig& overlay,
                                           const CropConfig& crop, const ExifData& exif, const QString& notes,
                                           const QByteArray& sourceBytes, const std::optional<QImage>& watermark,
                                           const WatermarkConfig& watermarkConfig)
{
    const QByteArray selected = RawPreview::embeddedJpeg(sourceBytes).value_or(sourceBytes);
    if (std::optional<QByteArray> jpeg =
            _composeInOnePass(adjust, overlay, crop, exif, notes, selected, watermark, watermarkConfig))
        return *jpeg;
    QImage photo = _pixelStagePhoto(selected, adjust);
    const QSizeF size = OverlayComposer::outputSize(photo, crop);
    std::optional<QImage> logo = watermark;
    if (!logo && watermarkConfig.source != WatermarkSource::none)
        logo = _decodeWatermarkNow(watermarkConfig);

    const int w = canvasSide(size.width());
    const int h = canvasSide(size.height());

    // The photo's crop at the canvas's size becomes the canvas itself: made in the photo's
    // own pixels when the crop keeps the whole photo, or else a new image, after which the
    // photo goes. Painted over opaque black, its premultiplied pixels are the straight
    // values the encoder reads in place, row by row as the painting finishes them.
    QImage canvas;
    try {
        const QRectF source = OverlayComposer::sourceRect(photo, crop);
        canvas = resampleRect(std::move(photo), source, QSize(w, h));
    } catch (const std::bad_alloc&) {
        canvas = QImage();
    }
    photo = QImage();
    if (canvas.isNull())
        throw StateError(QStringLiteral("Failed to rasterize overlay"));
    canvas.bits(); // its own pixels now, before the encoder takes their address
    // Nothing reads the canvas after the encoder: the rows it has used up give their memory
    // back as the output grows.
    JpegRowEncoder encoder(canvas, exportQuality, JpegRowEncoder::TakenRows::discard);
    OverlayComposer::paintImageOverBase(canvas, Qt::black, adjust, overlay, exif, notes, logo.value_or(QImage()),
                                        watermarkConfig, [&encoder](int rows) { encoder.rowsFinal(rows); });
    logo.reset();
    QByteArray jpeg = encoder.finish();
    canvas = QImage();
    LargeBufferPool::shared().returnFreedHeapWhenIdle();
    return jpeg;
}

QCoro::Task<QByteArray> OverlayRenderer::composeJpeg(AdjustConfig adjust, OverlayConfig overlay, CropConfig crop,
                                                     ExifData exif, QString notes, QByteArray sourceBytes,
                                                     std::optional<QImage> watermark,
                                                     WatermarkConfig watermarkConfig) const
{
    registerAppFonts(); // the caption's fonts, registered on this (the UI) thread
    auto work = [=] {
        return composeJpegNow(adjust, overlay, crop, exif, notes, sourceBytes, watermark, watermarkConfig);
    };
    co_return co_await runOnWorker(std::move(work));
}

} // namespace quilra
