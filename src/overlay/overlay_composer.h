#pragma once

#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/exif_data.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quilra {

// What the preview adds on top of the finished picture.
struct OverlayPaintExtras {
    std::optional<LocalMask> guideMask;
    bool showMaskGuides = false;
    bool showWatermarkHandles = false;

    bool operator==(const OverlayPaintExtras&) const = default;
};

// Paints one finished photo on a canvas of the crop's shape: the cropped photo through its
// colour adjustments, local masks, vignette, mask guides, the watermark logo and the
// caption. The live preview and the export both paint through here.
class OverlayComposer {
public:
    OverlayComposer() = delete;

    // The part of the photo the crop keeps, in the photo's pixels.
    static QRectF sourceRect(const QImage& photo, const CropConfig& crop);
    // Its width and height, unrounded.
    static QSizeF outputSize(const QImage& photo, const CropConfig& crop);

    // Paints everything over (0, 0)–`size`. A null `watermark` means no logo. A canvas side
    // below 1 pixel paints nothing.
    static void paint(QPainter& canvas, const QSizeF& size, const QImage& photo, const AdjustConfig& adjust,
                      const CropConfig& crop, const OverlayConfig& overlay, const ExifData& exif, const QString& notes,
                      const QImage& watermark, const WatermarkConfig& watermarkConfig,
                      const OverlayPaintExtras& extras = {});

    // paint() in two steps, for a caller that keeps the first: the photo part (the cropped
    // photo through its colour adjustments, local masks and vignette), then what goes over
    // it (mask guides, logo, caption). Both together paint exactly what paint() paints.
    static void paintPhoto(QPainter& canvas, const QSizeF& size, const QImage& photo, const AdjustConfig& adjust,
                           const CropConfig& crop);
    static void paintDecorations(QPainter& canvas, const QSizeF& size, const OverlayConfig& overlay,
                                 const ExifData& exif, const QString& notes, const QImage& watermark,
                                 const WatermarkConfig& watermarkConfig, const OverlayPaintExtras& extras = {});

    // Fills `canvas` with `background`, then paints as paint() does with a painter on it at
    // scale 1 over the image's whole size (without the preview's extras); the photo's
    // layers are painted in parallel. `rowsFinal`, when set, hears (from any thread) of each
    // longer run of rows from the top that nothing paints on any more, ending with the
    // canvas's height, so that a reader can take them while the rest is painted.
    static void paintImage(QImage& canvas, const QColor& background, const QImage& photo, const AdjustConfig& adjust,
                           const CropConfig& crop, const OverlayConfig& overlay, const ExifData& exif,
                           const QString& notes, const QImage& watermark, const WatermarkConfig& watermarkConfig,
                           const std::function<void(int rows)>& rowsFinal = {});

    // paintImage over the photo itself, without a canvas of its own: `picture` holds the
    // cropped photo resampled to the canvas (resampleRect(photo, sourceRect(photo, crop),
    // canvas size)) as ARGB32_Premultiplied and becomes the canvas, each band of it kept
    // aside just before the band is painted over. The same pixels as paintImage.
    static void paintImageOverBase(QImage& picture, const QColor& background, const AdjustConfig& adjust,
                                   const OverlayConfig& overlay, const ExifData& exif, const QString& notes,
                                   const QImage& watermark, const WatermarkConfig& watermarkConfig,
                                   const std::function<void(int rows)>& rowsFinal = {});

private:
    class Bands;

public:
    // paintImageOverBase a band at a time, for a picture whose rows are still being made:
    // paintBand paints the band of rows [begin, end) (bandRows rows from the top, fewer at
    // the bottom) once those rows hold the resampled photo, each band once, in any order and
    // from any thread; finish() comes after the last band. `rowsFinal` hears as
    // paintImageOverBase's does. The picture and the settings must outlive the painter.
    // Throws std::invalid_argument for a picture paintImageOverBase paints nothing on.
    class OverBasePainter {
    public:
        static constexpr int bandRows = 32;

        OverBasePainter(QImage& picture, const QColor& background, const AdjustConfig& adjust,
                        const OverlayConfig& overlay, const ExifData& exif, const QString& notes,
                        const QImage& watermark, const WatermarkConfig& watermarkConfig,
                        std::function<void(int rows)> rowsFinal);
        ~OverBasePainter();
        OverBasePainter(const OverBasePainter&) = delete;
        OverBasePainter& operator=(const OverBasePainter&) = delete;

        void paintBand(int begin, int end);
        void finish();

    private:
        QImage _base;
        std::unique_ptr<Bands> _bands;
    };

private:
    // The photo as painted on rows [begin, end) of the canvas: an image of the canvas's size
    // of which only those rows need to be read.
    using BandBase = std::function<QImage(int begin, int end)>;
    static void _paintBands(QImage& canvas, const QColor& background, const QImage& base, const BandBase& bandBase,
                            const AdjustConfig& adjust, const OverlayConfig& overlay, const ExifData& exif,
                            const QString& notes, const QImage& watermark, const WatermarkConfig& watermarkConfig,
                            const std::function<void(int rows)>& rowsFinal);

    // The canvas rows, [first, second), that the logo and the caption may paint on, with room
    // to spare; none for one that paints nothing.
    struct DecorationRows {
        std::optional<std::pair<int, int>> logo;
        std::optional<std::pair<int, int>> caption;
    };
    static DecorationRows _decorationRows(const QSizeF& size, const OverlayConfig& overlay, const ExifData& exif,
                                          const QString& notes, const QImage& watermark,
                                          const WatermarkConfig& watermarkConfig);
    static void _paintWatermark(QPainter& canvas, const QSizeF& size, const QImage& logo,
                                const WatermarkConfig& config, bool showHandles);
    static void _paintCaption(QPainter& canvas, const QSizeF& size, const OverlayConfig& overlay,
                              const ExifData& exif, const QString& notes);
};

// The preview canvas's painter: everything one repaint needs, handed to the preview widget.
// It shares the images with their owner and never changes them.
class OverlayPreviewPainter {
public:
    struct Inputs {
        QImage photo;
        OverlayConfig overlay;
        ExifData exif;
        CropConfig crop;
        AdjustConfig adjust;
        WatermarkConfig watermarkConfig;
        QImage watermark; // null: no logo
        QString notes;
        OverlayPaintExtras extras;
    };

    explicit OverlayPreviewPainter(Inputs inputs) : _in(std::move(inputs)) {}

    const Inputs& inputs() const { return _in; }

    void paint(QPainter& canvas, const QSizeF& size) const;
    // paint() in the two steps of OverlayComposer::paintPhoto and paintDecorations.
    void paintPhoto(QPainter& canvas, const QSizeF& size) const;
    void paintDecorations(QPainter& canvas, const QSizeF& size) const;
    // True when the photo part would come out as `previous` painted it: the same photo (by
    // identity), crop and adjustments.
    bool samePhoto(const OverlayPreviewPainter& previous) const;
    // False only when this painter would paint exactly what `previous` painted: the same
    // images (by identity) and equal settings, notes and extras.
    bool shouldRepaint(const OverlayPreviewPainter& previous) const;

private:
    Inputs _in;
};

} // namespace quilra
