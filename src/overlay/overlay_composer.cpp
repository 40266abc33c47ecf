/*
 * Paints an adjusted, cropped photo with a watermark logo and a caption over it, either through a
 * caller's QPainter or into a QImage in bands of rows painted in parallel. In the band path, Bands
 * fills each band with the base or the background and paints the masks and vignette on it.
 * BandProgress then paints each decoration once every band under its rows is done, and reports
 * through `rowsFinal` how many rows from the top are final. paintImage resamples the photo once
 * for all bands; paintImageOverBase and OverBasePainter treat the picture as its own base and copy
 * each band's rows aside first. OverlayPreviewPainter forwards its stored inputs to the QPainter
 * path and compares them to decide what to repaint.
 */
#include "overlay/overlay_composer.h"

#include "domain/adjust_math.h"
#include "domain/canvas_resample.h"
#include "domain/caption_builder.h"
#include "domain/crop_math.h"
#include "domain/photo_base_cache.h"
#include "overlay/caption_layout.h"
#include "overlay/layout_math.h"
#include "platform/async/worker_pool.h"
#include "platform/memory/large_buffer.h"
#include "platform/math/safe_clamp.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quilra {

namespace {

// Colour of the outline and corner handle drawn around the watermark when handles are shown.
const QColor handleColor = QColor::fromRgba(0xFFD5A96A);

// Canvases under one pixel in either dimension make the paint entry points return early;
// OverBasePainter throws on them instead.
bool drawable(const QSizeF& size)
{
    return size.width() >= 1 && size.height() >= 1;
}

// The logo resampled to the device pixels its box covers, so that a large logo shrinks
// without aliasing; drawn directly when the painter does more than scale and move.
QImage logoForBox(const QPainter& canvas, const QImage& logo, const QRectF& box)
{
    const QTransform t = canvas.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return logo;
    // The box in device pixels: a 200 × 100 box on a painter scaled by 2 covers 400 × 200.
    const QRectF device = t.mapRect(box);
    const QSize size(std::max(1, static_cast<int>(std::lround(device.width()))),
                     std::max(1, static_cast<int>(std::lround(device.height()))));
    // Only a logo larger than its box in both dimensions is reduced. A 1000 × 500 logo for 400 ×
    // 200 device pixels is reduced; for 1200 × 200 it is drawn as it is.
    if (size.width() >= logo.width() || size.height() >= logo.height())
        return logo;
    // The last reduction of this thread is kept: the preview repaints the same logo at the
    // same size for every caption keystroke and slider tick.
    struct Kept {
        qint64 logoKey = 0;
        QSize size;
        QImage image;
    };
    // There is one per thread, so painting threads share no state here and need no lock; a
    // different logo (by cache key) or size computes a new reduction.
    thread_local Kept kept;
    if (kept.logoKey == logo.cacheKey() && kept.size == size && !kept.image.isNull())
        return kept.image;
    QImage reduced = resampleRect(logo, QRectF(logo.rect()), size);
    constexpr qsizetype keepAtMost = 8LL * 1024 * 1024;
    // Reductions over 8 MiB are returned but not kept, which bounds what each thread holds.
    if (reduced.sizeInBytes() <= keepAtMost)
        kept = {logo.cacheKey(), size, reduced};
    return reduced;
}

double captionFontSize(const OverlayConfig& overlay, const QSizeF& size)
{
    // The font grows with the canvas width: fontScale 0.03 gives 36 pixels on a 1200-pixel canvas,
    // and the floor of 10 on a 200-pixel one.
    return safeClamp(overlay.fontScale * size.width(), 10.0, 72.0);
}

double captionPad(double fontSize)
{
    // With a 36-pixel font the padding is 25.2 pixels.
    return 0.7 * fontSize;
}

bool isBarLayout(const OverlayConfig& overlay)
{
    return overlay.layout == LayoutMode::barBottom || overlay.layout == LayoutMode::barTop;
}

double captionMaxWidth(const OverlayConfig& overlay, const QSizeF& size, double pad)
{
    // Bars wrap at the width minus padding on both sides (1000 − 2 × 25.2 = 949.6); corner layouts
    // wrap at 46 % of the width.
    const double w = size.width();
    // On a canvas narrower than the padding the text still gets a line of one pixel.
    return isBarLayout(overlay) ? safeClamp(w - 2 * pad, 1.0, w) : 0.46 * w;
}

// A bar layout's band: the text with `pad` above and below it.
double captionBandHeight(const CaptionLayout& layout, double pad)
{
    return layout.height() + 2 * pad;
}

double captionBandTop(const OverlayConfig& overlay, const QSizeF& size, const CaptionLayout& layout, double pad)
{
    // Only bar layouts reach this, and any layout other than barTop puts the band flush with the
    // bottom edge.
    return overlay.layout == LayoutMode::barTop ? 0 : size.height() - captionBandHeight(layout, pad);
}

// Where the caption's text starts; a bar's band begins `pad` above it.
QPointF captionTopLeft(const OverlayConfig& overlay, const QSizeF& size, const CaptionLayout& layout, double pad)
{
    const double w = size.width();
    const double h = size.height();
    if (isBarLayout(overlay))
        return QPointF(pad, captionBandTop(overlay, size, layout, pad) + pad);
    // Corner layouts keep `pad` from their two nearest edges: right-hand text 300 pixels wide on a
    // 1000-pixel canvas with pad 25 starts at 1000 − 300 − 25 = 675.
    const bool left = overlay.layout == LayoutMode::cornerTopLeft || overlay.layout == LayoutMode::cornerBottomLeft;
    const bool top = overlay.layout == LayoutMode::cornerTopLeft || overlay.layout == LayoutMode::cornerTopRight;
    return QPointF(left ? pad : w - layout.width() - pad, top ? pad : h - layout.height() - pad);
}

void setPaintHints(QPainter& canvas)
{
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
}

} // namespace

QRectF OverlayComposer::sourceRect(const QImage& photo, const CropConfig& crop)
{
    // The part of the photo the crop selects, from CropMath and the photo's dimensions; outputSize
    // is its size, so a canvas of that size draws the crop without scaling.
    return CropMath::sourceRectForConfig(crop, photo.width(), photo.height());
}

QSizeF OverlayComposer::outputSize(const QImage& photo, const CropConfig& crop)
{
    return sourceRect(photo, crop).size();
}

void OverlayComposer::paint(QPainter& canvas, const QSizeF& size, const QImage& photo, const AdjustConfig& adjust,
                            const CropConfig& crop, const OverlayConfig& overlay, const ExifData& exif,
                            const QString& notes, const QImage& watermark, const WatermarkConfig& watermarkConfig,
                            const OverlayPaintExtras& extras)
{
    // Decorations are painted after the photo so that they lie over it.
    paintPhoto(canvas, size, photo, adjust, crop);
    paintDecorations(canvas, size, overlay, exif, notes, watermark, watermarkConfig, extras);
}

void OverlayComposer::paintPhoto(QPainter& canvas, const QSizeF& size, const QImage& photo, const AdjustConfig& adjust,
                                 const CropConfig& crop)
{
    if (!drawable(size))
        return;
    // save/restore keeps the hints, and any state the adjustments set, from reaching the caller's
    // painter.
    canvas.save();
    setPaintHints(canvas);
    const QRectF source = sourceRect(photo, crop);
    // The adjusted photo goes on first, then the local masks over it, then the vignette over both.
    AdjustMath::photoPaint(adjust).drawImageRect(canvas, photo, source, size);
    AdjustMath::paintLocalMasks(canvas, adjust, photo, size, source);
    AdjustMath::paintVignette(canvas, size, adjust);
    canvas.restore();
}

namespace {

constexpr int bandRows = OverlayComposer::OverBasePainter::bandRows;

// The bands of a canvas painted in bands, and the decorations painted over them: bands finish
// in any order; a decoration is painted as soon as every band under its rows is done, and
// `rowsFinal` hears of each longer run of rows from the top that bands and decorations have
// finished.
class BandProgress {
public:
    // A paint job covering rows [top, bottom). `claimed` is set under the lock, so exactly one
    // thread runs it. `painted` is set after it returns; until then no row from `top` down is
    // reported final.
    struct Decoration {
        int top = 0;    // the rows it may paint on, from top
        int bottom = 0; // to bottom, exclusive
        std::function<void()> paint;
        bool claimed = false; // being painted or done
        bool painted = false;
    };

    // Holds `rowsFinal` by reference, so the caller's function must outlive this object; Bands
    // passes its own member, which is declared before this one.
    BandProgress(int bands, int height, std::vector<Decoration> decorations, const std::function<void(int)>& rowsFinal)
        : _done(std::size_t(bands), false), _height(height), _decorations(std::move(decorations)),
          _rowsFinal(rowsFinal)
    {
    }

    void bandDone(int band)
    {
        std::vector<Decoration*> ready;
        {
            std::lock_guard lock(_mutex);
            _done[std::size_t(band)] = true;
            // `_next` counts the bands done without a gap from the top; a band finishing out of
            // order leaves it in place until the gap above it fills.
            while (_next < int(_done.size()) && _done[std::size_t(_next)])
                ++_next;
            for (Decoration& d : _decorations) {
                // A decoration is claimed by the first band completion that finds all of its bands
                // done, whichever band that is.
                if (!d.claimed && _bandsDone(d.top, d.bottom)) {
                    d.claimed = true;
                    ready.push_back(&d);
                }
            }
        }
        // Outside the lock: a decoration may wait for kernel threads that report bands here.
        for (Decoration* d : ready)
            d->paint();
        // Marks the decorations painted and reports under the lock again, so that `_told` only
        // grows and reports never run at the same time.
        std::lock_guard lock(_mutex);
        for (Decoration* d : ready)
            d->painted = true;
        _report();
    }

    // Paints what no band has set off (there were no bands under it); every row is final then.
    void finish()
    {
        // Expects no bandDone call to be still running, so the claims are read without the lock.
        // Any decoration not yet claimed is painted here on the calling thread.
        for (Decoration& d : _decorations) {
            if (!d.claimed) {
                d.claimed = true;
                d.paint();
                d.painted = true;
            }
        }
        std::lock_guard lock(_mutex);
        // Reports the full height unless it has already been reported.
        if (_told < _height) {
            _told = _height;
            if (_rowsFinal)
                _rowsFinal(_height);
        }
    }

private:
    void _report()
    {
        // With 3 bands done from the top and an unpainted decoration starting at row 2 × bandRows
        // + 10, the rows reported final stop at that row.
        int rows = std::min(_next * bandRows, _height);
        for (const Decoration& d : _decorations) {
            if (!d.painted)
                rows = std::min(rows, d.top);
        }
        // Only a longer run is reported, so `rowsFinal` sees strictly growing counts.
        if (rows > _told) {
            _told = rows;
            if (_rowsFinal)
                _rowsFinal(rows);
        }
    }

    bool _bandsDone(int top, int bottom) const
    {
        // Rows [top, bottom) lie on bands from top / bandRows up to bottom / bandRows rounded up,
        // so top = bandRows + 5 and bottom = 3 × bandRows give bands 1 and 2. An empty range
        // counts as done.
        const int first = std::max(0, top / bandRows);
        const int last = std::min(int(_done.size()), (bottom + bandRows - 1) / bandRows);
        for (int b = first; b < last; ++b) {
            if (!_done[std::size_t(b)])
                return false;
        }
        return true;
    }

    std::vector<bool> _done;
    const int _height;
    std::vector<Decoration> _decorations;
    const std::function<void(int)>& _rowsFinal;
    std::mutex _mutex;
    int _next = 0;
    int _told = 0;
};

} // namespace

void OverlayComposer::paintImage(QImage& canvas, const QColor& background, const QImage& photo,
                                 const AdjustConfig& adjust, const CropConfig& crop, const OverlayConfig& overlay,
                                 const ExifData& exif, const QString& notes, const QImage& watermark,
                                 const WatermarkConfig& watermarkConfig, const std::function<void(int)>& rowsFinal)
{
    const QSizeF size(canvas.width(), canvas.height());
    if (canvas.isNull() || !drawable(size))
        return;
    // The resampled base is made once up front for every band.
    const QImage base = photo.isNull() ? QImage() : resampledBase(photo, sourceRect(photo, crop), canvas.size());
    // Every band reads the same whole-canvas base, so the row arguments are ignored. A null photo
    // leaves a null base, and each band is filled with the background.
    _paintBands(canvas, background, base, [&base](int, int) { return base; }, adjust, overlay, exif, notes,
                watermark, watermarkConfig, rowsFinal);
}

namespace {

// Each band's rows of the photo, copied out of `picture` before the band paints over them,
// behind an image of the whole picture's size whose other rows no band reads.
std::function<QImage(int, int)> rowsKeptAside(QImage& picture)
{
    // Captures the picture's raw pointer and stride. The picture must stay alive and keep its
    // buffer while bands are painted, and be ARGB32_Premultiplied, the format the returned images
    // claim.
    const uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const int width = picture.width();
    const int height = picture.height();
    return [=](int begin, int end) {
        const std::size_t bytes = std::size_t(stride) * std::size_t(end - begin);
        // Copies only rows [begin, end) into a large block, which the image's cleanup function
        // frees once the last image sharing it is destroyed.
        auto* block = new LargeBlock(allocateLarge(bytes));
        std::memcpy(block->data, bits + begin * stride, bytes);
        // The data pointer is set `begin` rows before the block, so row `begin` of the returned
        // image is the copy's first row. Rows outside [begin, end) point outside the block and
        // must not be read.
        return QImage(
            static_cast<const uchar*>(block->data) - begin * stride, width, height, stride,
            QImage::Format_ARGB32_Premultiplied,
            [](void* info) {
                auto* b = static_cast<LargeBlock*>(info);
                releaseLarge(*b);
                delete b;
            },
            block);
    };
}

} // namespace

// The photo, the masks and the vignette change each pixel by its position alone, so bands
// of rows paint them on their own, in any order. A linear mask's gradient comes out
// differently on a painter moved to the band, so linear masks paint through clipped
// painters on the whole canvas. The logo and the caption each paint over their own rows once
// the bands there are done, or both at once, in order, where their rows meet.
class OverlayComposer::Bands {
public:
    // The initializer list builds the decorations from `_size`, the inputs, `_height`, `_count`
    // and `_rowsFinal`, so these members must stay declared before `_progress`.
    Bands(QImage& canvas, const QColor& background, const QImage& base, BandBase bandBase, const AdjustConfig& adjust,
          const OverlayConfig& overlay, const ExifData& exif, const QString& notes, const QImage& watermark,
          const WatermarkConfig& watermarkConfig, std::function<void(int)> rowsFinal)
        : _size(canvas.width(), canvas.height()), _background(background), _base(base),
          _bandBase(std::move(bandBase)), _adjust(adjust), _overlay(overlay), _exif(exif), _notes(notes),
          _watermark(watermark), _watermarkConfig(watermarkConfig), _rowsFinal(std::move(rowsFinal)),
          _linear(adjust.masks.size()), _bits(canvas.bits()), _stride(canvas.bytesPerLine()),
          _format(canvas.format()), _width(canvas.width()), _height(canvas.height()),
          _photoPaint(AdjustMath::photoPaint(adjust)), _count((_height + bandRows - 1) / bandRows),
          _progress(_count, _height, _decorations(), _rowsFinal)
    {
        const std::vector<LocalMask>& masks = adjust.masks;
        // There is one slot per mask. Only linear masks with a local adjustment get row-painting
        // state, and none do without a base photo.
        if (!base.isNull()) {
            for (std::size_t i = 0; i < masks.size(); ++i) {
                if (masks[i].kind == LocalMaskKind::linear && masks[i].hasLocalAdjust())
                    _linear[i].emplace(adjust, masks[i], base, canvas.size());
            }
        }
    }

    int count() const { return _count; }
    int height() const { return _height; }

    void paint(int b)
    {
        const std::vector<LocalMask>& masks = _adjust.masks;
        const int begin = b * bandRows;
        const int end = std::min(_height, begin + bandRows);
        // Taken before anything is painted on the band: when the base is the picture itself, these
        // are the rows about to be overwritten.
        const QImage photoRows = _base.isNull() ? QImage() : _bandBase(begin, end);
        // A QImage over this band's rows of the canvas buffer, so painting on it writes straight
        // into the canvas.
        QImage band(_bits + begin * _stride, _width, end - begin, _stride, _format);
        // Over an opaque photo of the canvas's own size the background never shows.
        const bool baseWritten = !photoRows.isNull() && photoRows.width() == _width &&
                                 photoRows.height() == _height && _format == QImage::Format_ARGB32_Premultiplied &&
                                 _photoPaint.writeOpaqueBaseRows(photoRows, _bits, _stride, begin, end);
        if (!baseWritten)
            band.fill(_background);
        // Splits the masks at each linear one. For masks [radial, linear, radial], mask 0 is
        // painted through the band painter, then mask 1 by rows, then mask 2 and the vignette. `i
        // = j` plus the loop's increment skips the linear mask just painted.
        for (std::size_t i = 0;; ++i) {
            // The masks up to the next linear one, through a painter moved to the band.
            std::size_t j = i;
            while (j < masks.size() && !_linear[j])
                ++j;
            {
                // The painter's scope ends before paintRows, so its drawing is finished before the
                // linear mask writes the band's bits directly.
                QPainter painter(&band);
                // Moves canvas coordinates onto the band, so the photo, masks and vignette are
                // laid out on the full canvas size.
                painter.translate(0, -begin);
                setPaintHints(painter);
                // The base is drawn only on the first pass, and only when the fast path did not
                // write it.
                if (i == 0 && !baseWritten)
                    _photoPaint.drawBase(painter, photoRows, _size);
                AdjustMath::paintLocalMasksOnBase(painter, _adjust, photoRows, _size, i, j);
                // The vignette goes on last, over all the masks.
                if (j == masks.size())
                    AdjustMath::paintVignette(painter, _size, _adjust);
            }
            if (j == masks.size())
                break;
            _linear[j]->paintRows(photoRows, _bits, _stride, _format, begin, end);
            i = j;
        }
        // Reporting the band may paint, on this thread, the decorations whose rows are now all
        // done.
        _progress.bandDone(b);
    }

    void finish() { _progress.finish(); }

private:
    std::vector<BandProgress::Decoration> _decorations() const
    {
        std::vector<BandProgress::Decoration> out;
        const DecorationRows rows = _decorationRows(_size, _overlay, _exif, _notes, _watermark, _watermarkConfig);
        // Row ranges that meet, such as logo 40..120 and caption 100..300, become one decoration
        // over 40..300 that paints the logo and then the caption, so no two threads paint the same
        // rows at once.
        if (rows.logo && rows.caption && rows.logo->first < rows.caption->second &&
            rows.caption->first < rows.logo->second) {
            out.push_back({std::min(rows.logo->first, rows.caption->first),
                           std::max(rows.logo->second, rows.caption->second), [this] { _decorate(true, true); }});
        } else {
            if (rows.logo)
                out.push_back({rows.logo->first, rows.logo->second, [this] { _decorate(true, false); }});
            if (rows.caption)
                out.push_back({rows.caption->first, rows.caption->second, [this] { _decorate(false, true); }});
        }
        return out;
    }

    void _decorate(bool logo, bool text) const
    {
        // Covers the whole canvas, since decoration positions are in canvas coordinates. The bands
        // under the decoration's rows are done, but other threads may still be writing other bands
        // of the same buffer.
        QImage whole(_bits, _width, _height, _stride, _format);
        QPainter painter(&whole);
        if (logo && text) {
            // paintDecorations sets its own hints and paints the logo before the caption.
            paintDecorations(painter, _size, _overlay, _exif, _notes, _watermark, _watermarkConfig);
            return;
        }
        setPaintHints(painter);
        if (logo)
            _paintWatermark(painter, _size, _watermark, _watermarkConfig, false);
        else
            _paintCaption(painter, _size, _overlay, _exif, _notes);
    }

    const QSizeF _size;
    const QColor _background;
    const QImage& _base;
    const BandBase _bandBase;
    const AdjustConfig& _adjust;
    const OverlayConfig& _overlay;
    const ExifData& _exif;
    const QString& _notes;
    const QImage& _watermark;
    const WatermarkConfig& _watermarkConfig;
    const std::function<void(int)> _rowsFinal;
    std::vector<std::optional<AdjustMath::LinearMaskBands>> _linear;
    uchar* const _bits;
    const qsizetype _stride;
    const QImage::Format _format;
    const int _width;
    const int _height;
    const PhotoPaint _photoPaint;
    const int _count;
    BandProgress _progress;
};

void OverlayComposer::paintImageOverBase(QImage& picture, const QColor& background, const AdjustConfig& adjust,
                                         const OverlayConfig& overlay, const ExifData& exif, const QString& notes,
                                         const QImage& watermark, const WatermarkConfig& watermarkConfig,
                                         const std::function<void(int)>& rowsFinal)
{
    if (picture.isNull() || !drawable(QSizeF(picture.width(), picture.height())) ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // The picture is both base and canvas, so each band's rows are copied aside before the band
    // overwrites them. A wrong format returns without painting, where OverBasePainter throws.
    _paintBands(picture, background, picture, rowsKeptAside(picture), adjust, overlay, exif, notes, watermark,
                watermarkConfig, rowsFinal);
}

void OverlayComposer::_paintBands(QImage& canvas, const QColor& background, const QImage& base,
                                  const BandBase& bandBase, const AdjustConfig& adjust, const OverlayConfig& overlay,
                                  const ExifData& exif, const QString& notes, const QImage& watermark,
                                  const WatermarkConfig& watermarkConfig, const std::function<void(int)>& rowsFinal)
{
    Bands bands(canvas, background, base, bandBase, adjust, overlay, exif, notes, watermark, watermarkConfig,
                rowsFinal);
    // Every thread takes the next band from the top, so that the rows become final from the
    // top at an even pace for the encoder, rather than a run of bands at a time.
    parallelInTurn(bands.count(), [&bands](const std::function<int()>& next) {
        // `next` hands out band indices until it returns a negative one.
        for (int b = next(); b >= 0; b = next())
            bands.paint(b);
    });
    // Runs after all threads have returned: it paints any decoration not yet painted and reports
    // the full height.
    bands.finish();
}

OverlayComposer::OverBasePainter::OverBasePainter(QImage& picture, const QColor& background,
                                                  const AdjustConfig& adjust, const OverlayConfig& overlay,
                                                  const ExifData& exif, const QString& notes,
                                                  const QImage& watermark, const WatermarkConfig& watermarkConfig,
                                                  std::function<void(int)> rowsFinal)
{
    if (picture.isNull() || !drawable(QSizeF(picture.width(), picture.height())) ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        throw std::invalid_argument("the picture to paint over is not an ARGB32_Premultiplied canvas");
    // The picture stands for its own base, whose rows each band keeps aside before painting
    // over them: only its size and format are read up front.
    _base = QImage(picture.bits(), picture.width(), picture.height(), picture.bytesPerLine(), picture.format());
    // Bands keeps references to `_base` and to the inputs, so those inputs must outlive this
    // painter.
    _bands = std::make_unique<Bands>(picture, background, _base, rowsKeptAside(picture), adjust, overlay, exif,
                                     notes, watermark, watermarkConfig, std::move(rowsFinal));
}

OverlayComposer::OverBasePainter::~OverBasePainter() = default;

void OverlayComposer::OverBasePainter::paintBand(int begin, int end)
{
    // Only whole bands are accepted: `begin` must be a multiple of bandRows, and `end` the next
    // multiple, or the picture's bottom for the last band.
    if (begin % bandRows != 0 || end != std::min(begin + bandRows, _bands->height()))
        throw std::invalid_argument("the rows are not one of the painter's bands");
    _bands->paint(begin / bandRows);
}

void OverlayComposer::OverBasePainter::finish()
{
    // Paints the decorations not yet painted and reports every row final; call it after the last
    // paintBand.
    _bands->finish();
}

OverlayComposer::DecorationRows OverlayComposer::_decorationRows(const QSizeF& size, const OverlayConfig& overlay,
                                                                 const ExifData& exif, const QString& notes,
                                                                 const QImage& watermark,
                                                                 const WatermarkConfig& watermarkConfig)
{
    const auto rows = [&size](double top, double bottom) -> std::optional<std::pair<int, int>> {
        // Floor and ceiling widen the range to whole rows, clamped to the canvas. A range entirely
        // off the canvas comes out empty and gives no decoration.
        const double first = safeClamp(std::floor(top), 0.0, size.height());
        const double last = safeClamp(std::ceil(bottom), 0.0, size.height());
        if (!(last > first))
            return std::nullopt;
        return std::pair(int(first), int(last));
    };
    DecorationRows out;
    if (!watermark.isNull() && watermarkConfig.source != WatermarkSource::none) {
        // Uses the same aspect and box as _paintWatermark, so the rows match what it paints,
        // widened by two rows on each side.
        const double aspect = watermark.height() > 0 ? double(watermark.width()) / watermark.height() : 1.0;
        const LayoutBox box = LayoutMath::watermarkBox(watermarkConfig, size.width(), size.height(), aspect);
        if (box.width > 0 && box.height > 0)
            out.logo = rows(box.top - 2, box.top + box.height + 2);
    }
    const QString text = CaptionBuilder::overlayText(overlay, exif, notes);
    if (!text.trimmed().isEmpty()) {
        // Font size, padding and layout repeat _paintCaption's, so the rows cover where the
        // caption is actually drawn.
        const double fontSize = captionFontSize(overlay, size);
        const double pad = captionPad(fontSize);
        const CaptionLayout layout(text, captionQFont(overlay.font, QFont::Medium), fontSize,
                                   captionMaxWidth(overlay, size, pad));
        // The band or box reaches `pad` past the text at most; glyphs and their blurred
        // shadows a little past the lines, well within two font sizes.
        const double top = captionTopLeft(overlay, size, layout, pad).y();
        // With a 36-pixel font and 25.2-pixel padding the margin is 25.2 + 72 + 32 = 129.2 rows on
        // each side.
        const double spare = pad + 2 * fontSize + 32;
        out.caption = rows(top - spare, top + layout.height() + spare);
    }
    return out;
}

void OverlayComposer::paintDecorations(QPainter& canvas, const QSizeF& size, const OverlayConfig& overlay,
                                       const ExifData& exif, const QString& notes, const QImage& watermark,
                                       const WatermarkConfig& watermarkConfig, const OverlayPaintExtras& extras)
{
    if (!drawable(size))
        return;
    // Guides go first, then the logo, then the caption on top; save/restore keeps the hints from
    // leaking to the caller.
    canvas.save();
    setPaintHints(canvas);
    if (extras.showMaskGuides && extras.guideMask)
        AdjustMath::paintMaskGuides(canvas, size, *extras.guideMask);
    if (!watermark.isNull() && watermarkConfig.source != WatermarkSource::none)
        _paintWatermark(canvas, size, watermark, watermarkConfig, extras.showWatermarkHandles);
    _paintCaption(canvas, size, overlay, exif, notes);
    canvas.restore();
}

void OverlayComposer::_paintWatermark(QPainter& canvas, const QSizeF& size, const QImage& logo,
                                      const WatermarkConfig& config, bool showHandles)
{
    // An image with zero height counts as square.
    const double aspect = logo.height() > 0 ? double(logo.width()) / logo.height() : 1.0;
    const LayoutBox box = LayoutMath::watermarkBox(config, size.width(), size.height(), aspect);
    const QRectF rect(box.left, box.top, box.width, box.height);
    if (rect.width() > 0 && rect.height() > 0) {
        canvas.save();
        canvas.setOpacity(safeClamp(config.opacity, 0.0, 1.0));
        // The logo is drawn into its box; for small boxes logoForBox reduces it beforehand.
        canvas.drawImage(rect, logoForBox(canvas, logo, rect));
        canvas.restore();
    }
    if (!showHandles)
        return;
    canvas.save();
    canvas.setPen(QPen(handleColor, 1.5));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(handleColor);
    // A 14-pixel square centred on the box's bottom-right corner.
    canvas.drawRect(QRectF(rect.right() - 7, rect.bottom() - 7, 14, 14));
    canvas.restore();
}

void OverlayComposer::_paintCaption(QPainter& canvas, const QSizeF& size, const OverlayConfig& overlay,
                                    const ExifData& exif, const QString& notes)
{
    const QString text = CaptionBuilder::overlayText(overlay, exif, notes);
    if (text.trimmed().isEmpty())
        return;
    const double w = size.width();
    const double fontSize = captionFontSize(overlay, size);
    const double opacity = overlay.backgroundOpacity();
    const double pad = captionPad(fontSize);
    const QColor background = QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
    const CaptionLayout layout(text, captionQFont(overlay.font, QFont::Medium), fontSize,
                               captionMaxWidth(overlay, size, pad));

    const QPointF at = captionTopLeft(overlay, size, layout, pad);
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(background);
    // Bars fill the full width of their band. Corner layouts get a box 0.35 × pad wider than the
    // text on each side and 0.25 × pad taller at top and bottom, with corners rounded by 6.
    // Nothing is filled at zero opacity.
    if (isBarLayout(overlay)) {
        if (opacity > 0)
            canvas.fillRect(QRectF(0, captionBandTop(overlay, size, layout, pad), w, captionBandHeight(layout, pad)),
                            background);
    } else {
        if (opacity > 0) {
            canvas.drawRoundedRect(QRectF(at.x() - 0.35 * pad, at.y() - 0.25 * pad, layout.width() + 0.7 * pad,
                                          layout.height() + 0.5 * pad),
                                   6, 6);
        }
    }
    canvas.restore();

    // Below 0.15 background opacity the text gets two shadows, a wider one moved down a pixel and
    // a tighter one in place. Both are painted before the text, so the text lies over them.
    if (opacity < 0.15) {
        layout.drawShadow(canvas, at, QColor::fromRgba(0xCC000000), QPointF(0, 1), 6);
        layout.drawShadow(canvas, at, QColor::fromRgba(0x99000000), QPointF(0, 0), 2);
    }
    layout.draw(canvas, at, overlay.textColor());
}

void OverlayPreviewPainter::paint(QPainter& canvas, const QSizeF& size) const
{
    OverlayComposer::paint(canvas, size, _in.photo, _in.adjust, _in.crop, _in.overlay, _in.exif, _in.notes,
                           _in.watermark, _in.watermarkConfig, _in.extras);
}

void OverlayPreviewPainter::paintPhoto(QPainter& canvas, const QSizeF& size) const
{
    OverlayComposer::paintPhoto(canvas, size, _in.photo, _in.adjust, _in.crop);
}

void OverlayPreviewPainter::paintDecorations(QPainter& canvas, const QSizeF& size) const
{
    OverlayComposer::paintDecorations(canvas, size, _in.overlay, _in.exif, _in.notes, _in.watermark,
                                      _in.watermarkConfig, _in.extras);
}

bool OverlayPreviewPainter::samePhoto(const OverlayPreviewPainter& previous) const
{
    const Inputs& a = _in;
    const Inputs& b = previous._in;
    // Compares only what paintPhoto reads: the photo by cache key, the crop and the adjustments.
    return a.photo.cacheKey() == b.photo.cacheKey() && a.crop == b.crop && a.adjust == b.adjust;
}

bool OverlayPreviewPainter::shouldRepaint(const OverlayPreviewPainter& previous) const
{
    const Inputs& a = _in;
    const Inputs& b = previous._in;
    // Images are compared by cache key, not pixel by pixel; a change in any input asks for a
    // repaint.
    return a.photo.cacheKey() != b.photo.cacheKey() || a.watermark.cacheKey() != b.watermark.cacheKey()
        || !(a.overlay == b.overlay) || !(a.crop == b.crop) || !(a.adjust == b.adjust) || !(a.exif == b.exif)
        || !(a.watermarkConfig == b.watermarkConfig) || a.notes != b.notes || !(a.extras == b.extras);
}

} // namespace quilra
