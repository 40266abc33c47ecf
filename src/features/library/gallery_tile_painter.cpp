#include "features/library/gallery_tile_painter.h"

#include "app/theme.h"
#include "features/library/gallery_grid.h"
#include "features/library/viewable_image_paint.h"
#include "widgets/icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quilra {

namespace {

constexpr qreal radius = 8;
constexpr int folderIconSize = 40;
constexpr int moreIconSize = 18;

QPainterPath topRounded(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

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
    p.drawArc(arc, -angle * 16, 270 * 16);
}

} // namespace

QRect tileUpperRect(const QRect& tile)
{
    return QRect(tile.left(), tile.top(), tile.width(), std::max(0, tile.height() - GalleryGrid::nameHeight));
}

QImage bakeTilePicture(const QImage& source, QSize size, qreal dpr)
{
    if (source.isNull() || size.isEmpty())
        return {};
    QImage baked(size * dpr, QImage::Format_ARGB32_Premultiplied);
    baked.setDevicePixelRatio(dpr);
    baked.fill(Qt::transparent);
    QPainter p(&baked);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    p.setClipPath(topRounded(box));
    p.drawImage(fittedPictureRect(source.size(), box, tilePicture.fit), source);
    return baked;
}

void paintGalleryTile(QPainter& p, const QRect& tile, const TileLook& look, const QImage& baked, qreal dpr)
{
    p.save();
    const QRectF frame(tile);
    const QRectF upper(tileUpperRect(tile));

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QuilraTheme::panel());
    p.drawRoundedRect(frame, radius, radius);

    if (look.folder) {
        p.setBrush(QuilraTheme::raised());
        p.drawPath(topRounded(upper));
        const QPixmap& icon = cachedIcon(QStringLiteral("folder"), folderIconSize, ThemeRole::Gold, dpr);
        const QPointF c = upper.center();
        p.drawPixmap(QPointF(c.x() - folderIconSize / 2.0, c.y() - folderIconSize / 2.0), icon);
    } else if (look.picture == TileLook::Picture::image && !baked.isNull()) {
        p.drawImage(upper.topLeft(), baked);
        if (look.raw)
            paintRawBadge(p, upper);
    } else {
        p.setBrush(pictureBoxColor());
        p.drawPath(topRounded(upper));
        if (look.picture == TileLook::Picture::spinner) {
            paintSpinner(p, upper, look.spinnerAngle);
        } else if (look.picture == TileLook::Picture::placeholder) {
            const int size = int(std::lround(tilePicture.iconSize));
            const QString name = look.raw ? QStringLiteral("raw_on") : QStringLiteral("broken_image");
            const QPixmap& icon = cachedIcon(name, size, ThemeRole::Muted, dpr);
            const QPointF c = upper.center();
            p.drawPixmap(QPointF(c.x() - size / 2.0, c.y() - size / 2.0), icon);
            if (look.raw)
                paintRawBadge(p, upper);
        }
    }

    if (look.more) {
        const QRectF more(frame.right() - 2 - GalleryGrid::moreSize, frame.top() + 2, GalleryGrid::moreSize,
                          GalleryGrid::moreSize);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(more, 6, 6);
        const QPixmap& icon = cachedIcon(QStringLiteral("more_vert"), moreIconSize, ThemeRole::Text, dpr);
        p.drawPixmap(QPointF(more.center().x() - moreIconSize / 2.0, more.center().y() - moreIconSize / 2.0), icon);
    }

    const QFont font = QuilraTheme::font(12);
    p.setFont(font);
    p.setPen(QuilraTheme::text());
    const QRectF nameBox(frame.left() + 8, upper.bottom(), frame.width() - 16, frame.bottom() - upper.bottom());
    const QString name = QFontMetrics(font).elidedText(look.name, Qt::ElideRight, int(nameBox.width()));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    p.setBrush(Qt::NoBrush);
    if (look.selected) {
        p.setPen(QPen(QuilraTheme::gold(), 1.6));
        p.drawRoundedRect(frame.adjusted(0.8, 0.8, -0.8, -0.8), radius - 0.8, radius - 0.8);
    } else {
        p.setPen(QPen(QuilraTheme::hairline(), 1));
        p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
    if (look.focused) {
        p.setPen(QPen(QuilraTheme::withOpacity(ThemeRole::Gold, 0.55), 2, Qt::DotLine));
        p.drawRoundedRect(frame.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
    }
    p.restore();
}

} // namespace quilra
