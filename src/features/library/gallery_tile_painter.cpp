/*
 * Paints gallery tiles by copying pieces drawn once per tile size and device pixel ratio. Those
 * pieces are the frame with its darker upper field, the plain and selected borders, a top-rounded
 * mask and the "more" button. bakeTilePicture prepares a photo ahead of time: it is fitted into
 * the upper field and masked with the same template, so paintGalleryTile draws it unscaled. Icons,
 * templates and elided names are kept in function-local static caches shared by every call.
 */
#include "features/library/gallery_tile_painter.h"

#include "app/theme.h"
#include "features/library/gallery_grid.h"
#include "features/library/viewable_image_paint.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include "widgets/sheet_parts.h"
#include <QFontMetrics>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QStaticText>

#include <cmath>
#include <deque>

namespace quilra {

namespace {

// One radius serves the frame, the borders (which use it minus their inset), the picture mask and,
// enlarged by 5, the focus ring.
constexpr qreal radius = 8;
constexpr int folderIconSize = 40;
constexpr int moreIconSize = 18;

// Searched linearly by name, size, role and ratio; entries are only ever added, never removed.
const QPixmap& cachedIcon(const QString& name, int size, ThemeRole role, qreal dpr)
{
    struct Entry {
        QString name;
        int size;
        ThemeRole role;
        qreal dpr;
        QPixmap pixmap;
    };
    static std::vector<Entry> cache;
    for (const Entry& e : cache) {
        if (e.name == name && e.size == size && e.role == role && e.dpr == dpr)
            return e.pixmap;
    }
    cache.push_back({name, size, role, dpr, quilraIconPixmap(name, size, role, IconStyle::Outlined, dpr)});
    return cache.back().pixmap;
}

void paintSpinner(QPainter& p, const QRectF& box, int angle)
{
    const QPointF c = box.center();
    const QRectF arc(c.x() - 8, c.y() - 8, 16, 16);
    QPen pen(QuilraTheme::gold(), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // QPainter angles are in sixteenths of a degree. The arc spans 270 degrees of a 16-pixel
    // circle, and the negated start angle turns it clockwise as angle grows.
    p.drawArc(arc, -angle * 16, 270 * 16);
}

// What every tile of one size shares, drawn once: the frame with the dark upper field, the
// borders, the "more" button and the mask that rounds a picture's top corners.
struct TileTemplates {
    QSize size;
    qreal dpr = 0;
    QImage under;
    QImage overPlain;
    QImage overSelected;
    QImage upperMask;
    QImage more;
};

QImage blank(QSize size, qreal dpr)
{
    // The image is sized in device pixels, and the ratio is set so painters work in logical units.
    // For example, 120×150 at ratio 2 gives a 240×300 image.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Returns the entry matching size and ratio with fresh false, or a new empty slot with fresh true
// for the caller to fill. A deque keeps references to the other entries valid when one is added at
// the back or removed from the front.
TileTemplates& templateSlot(QSize size, qreal dpr, bool& fresh)
{
    // Rounding the grid to whole pixels gives tiles of two or three neighbouring sizes.
    static std::deque<TileTemplates> cache;
    for (TileTemplates& t : cache) {
        if (t.size == size && t.dpr == dpr) {
            fresh = false;
            return t;
        }
    }
    // At most six sizes are kept. The first inserted is dropped first, since a hit does not move
    // an entry.
    if (cache.size() >= 6)
        cache.pop_front();
    cache.emplace_back();
    fresh = true;
    return cache.back();
}

const TileTemplates& templatesFor(QSize size, qreal dpr)
{
    bool fresh = false;
    TileTemplates& t = templateSlot(size, dpr, fresh);
    if (!fresh)
        return t;
    t.size = size;
    t.dpr = dpr;
    const QRectF frame(QPointF(0, 0), QSizeF(size));
    const QRectF upper(tileUpperRect(QRect(QPoint(0, 0), size)));

    // under is the panel-coloured rounded frame, with the upper field in the picture-box colour
    // and only its top corners rounded.
    t.under = blank(size, dpr);
    {
        QPainter p(&t.under);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QuilraTheme::panel());
        p.drawRoundedRect(frame, radius, radius);
        p.setBrush(pictureBoxColor());
        p.drawPath(topRoundedPath(upper, radius));
    }
    // A pen is centred on its path. So each rectangle is inset by half the pen width (0.8 for 1.6,
    // 0.5 for 1) and the radius shrinks by as much. This keeps the stroke inside the tile and its
    // corners concentric with the frame's.
    auto border = [&](bool selected) {
        QImage image = blank(size, dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        if (selected) {
            p.setPen(QPen(QuilraTheme::gold(), 1.6));
            p.drawRoundedRect(frame.adjusted(0.8, 0.8, -0.8, -0.8), radius - 0.8, radius - 0.8);
        } else {
            p.setPen(QPen(QuilraTheme::hairline(), 1));
            p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
        return image;
    };
    t.overPlain = border(false);
    t.overSelected = border(true);

    // The mask is opaque only inside the top-rounded upper shape. Drawn with DestinationIn, it
    // keeps a picture's pixels only there and clears the corners.
    t.upperMask = blank(upper.size().toSize(), dpr);
    {
        QPainter p(&t.upperMask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(topRoundedPath(QRectF(QPointF(0, 0), upper.size()), radius));
    }

    const int m = GalleryGrid::moreSize;
    // A translucent dark square of moreSize, corner radius 6, with the 18-pixel icon offset by
    // (moreSize − 18) / 2 on each axis to centre it.
    t.more = blank(QSize(m, m), dpr);
    {
        QPainter p(&t.more);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(QRectF(0, 0, m, m), 6, 6);
        const QPixmap& icon = cachedIcon(QStringLiteral("more_vert"), moreIconSize, ThemeRole::Text, dpr);
        p.drawPixmap(QPointF((m - moreIconSize) / 2.0, (m - moreIconSize) / 2.0), icon);
    }
    return t;
}

// Names laid out once per width: scrolling draws the same few hundred names again and again.
const QStaticText& nameText(const QString& name, int width, const QFontMetrics& metrics)
{
    static QHash<QString, QStaticText> cache;
    static int cachedWidth = -1;
    // The cache holds names elided for one width. A new width, or more than 4000 names, clears it
    // before the lookup.
    if (width != cachedWidth || cache.size() > 4000) {
        cache.clear();
        cachedWidth = width;
    }
    auto it = cache.find(name);
    if (it == cache.end()) {
        QStaticText text(metrics.elidedText(name, Qt::ElideRight, width));
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        it = cache.insert(name, text);
    }
    return *it;
}

} // namespace

QRect tileUpperRect(const QRect& tile)
{
    // Height is clamped at zero for a tile shorter than the name strip.
    return QRect(tile.left(), tile.top(), tile.width(), std::max(0, tile.height() - GalleryGrid::nameHeight));
}

QImage bakeTilePicture(const QImage& source, QSize size, qreal dpr)
{
    // A null source or empty size gives a null image, which paintGalleryTile then treats as having
    // no picture.
    if (source.isNull() || size.isEmpty())
        return {};
    QImage baked = blank(size, dpr);
    QPainter p(&baked);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    p.drawImage(fittedPictureRect(source.size(), box, tilePicture.fit), source);
    // The mask's size is the upper part of a tile; any other size is cut square.
    const QImage& mask = templatesFor(QSize(size.width(), size.height() + GalleryGrid::nameHeight), dpr).upperMask;
    if (mask.size() == baked.size()) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    return baked;
}

void paintGalleryTile(QPainter& p, const QRect& tile, const TileLook& look, const QImage& baked, qreal dpr)
{
    const TileTemplates& t = templatesFor(tile.size(), dpr);
    const QRectF frame(tile);
    const QRectF upper(tileUpperRect(tile));
    p.save();
    // Only a non-folder tile whose look asks for an image and has baked pixels counts as a
    // picture. Any other tile gets the full frame, with an icon, spinner or placeholder drawn over
    // the upper field.
    const bool picture = !look.folder && look.picture == TileLook::Picture::image && !baked.isNull();
    if (picture) {
        // The picture covers the upper field: only the name strip of the frame is needed.
        const QRect strip(0, int(upper.height()), tile.width(), tile.height() - int(upper.height()));
        // The target point is logical, but the source rectangle is in the template's device
        // pixels. So with an upper field 120 high at ratio 2, the strip is copied from image row
        // 240.
        p.drawImage(QPoint(tile.left(), tile.top() + strip.top()), t.under,
                    QRect(strip.topLeft() * dpr, strip.size() * dpr));
    } else {
        p.drawImage(tile.topLeft(), t.under);
    }
    if (look.folder) {
        const QPixmap& icon = cachedIcon(QStringLiteral("folder"), folderIconSize, ThemeRole::Gold, dpr);
        const QPointF c = upper.center();
        p.drawPixmap(QPointF(c.x() - folderIconSize / 2.0, c.y() - folderIconSize / 2.0), icon);
    } else if (picture) {
        // Drawn at its own size with no scaling; it lines up only if it was baked for this tile's
        // upper size and ratio.
        p.drawImage(upper.topLeft(), baked);
        if (look.raw)
            paintRawBadge(p, upper);
    } else if (look.picture == TileLook::Picture::spinner) {
        p.setRenderHint(QPainter::Antialiasing);
        paintSpinner(p, upper, look.spinnerAngle);
    } else if (look.picture == TileLook::Picture::placeholder) {
        // iconSize may be fractional, so it is rounded to a whole pixmap size.
        const int size = int(std::lround(tilePicture.iconSize));
        const QString name = look.raw ? QStringLiteral("raw_on") : QStringLiteral("broken_image");
        const QPixmap& icon = cachedIcon(name, size, ThemeRole::Muted, dpr);
        const QPointF c = upper.center();
        p.drawPixmap(QPointF(c.x() - size / 2.0, c.y() - size / 2.0), icon);
        if (look.raw)
            paintRawBadge(p, upper);
    }
    if (look.more)
        p.drawImage(QPointF(frame.right() - 2 - GalleryGrid::moreSize, frame.top() + 2), t.more);

    // Created on the first call, then reused for every tile.
    static const QFont font = QuilraTheme::font(12);
    static const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(QuilraTheme::text());
    // The strip below the upper field with 8-pixel side margins; the text is centred vertically
    // using the font's height.
    const QRectF nameBox(frame.left() + 8, upper.bottom(), frame.width() - 16, frame.bottom() - upper.bottom());
    const QStaticText& name = nameText(look.name, int(nameBox.width()), metrics);
    p.drawStaticText(QPointF(nameBox.left(), nameBox.center().y() - metrics.height() / 2.0), name);
    // The border: only its corners and edge strips are copied, not the clear middle.
    const QImage& over = look.selected ? t.overSelected : t.overPlain;
    // c is radius + 2 = 10. Bands 10 high at the top and bottom cover the rounded corners, and
    // 2-wide side strips cover the straight edges. A 120×150 tile gives (0,0,120,10),
    // (0,140,120,10), (0,10,2,130) and (118,10,2,130).
    const int c = int(radius) + 2;
    const int w = tile.width();
    const int h = tile.height();
    const QRect pieces[] = {
        {0, 0, w, c}, {0, h - c, w, c}, {0, c, 2, h - 2 * c}, {w - 2, c, 2, h - 2 * c},
    };
    for (const QRect& piece : pieces) {
        // A tile 20 or fewer pixels high gives side strips with no height, and these are skipped.
        if (piece.isEmpty())
            continue;
        p.drawImage(QPoint(tile.left() + piece.left(), tile.top() + piece.top()), over,
                    QRect(piece.topLeft() * dpr, piece.size() * dpr));
    }
    p.restore();
}

void paintTileFocus(QPainter& p, const QRect& tile)
{
    // The ring is grown 5 pixels on every side with its radius raised by 5, so its corners stay
    // concentric with the tile's.
    FocusRings::paint(p, QRectF(tile).adjusted(-5, -5, 5, 5), radius + 5);
}

} // namespace quilra
