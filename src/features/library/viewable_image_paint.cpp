/*
 * Holds the drawing shared by the photo control and the gallery tiles: where a picture lands in
 * its box, the RAW badge, the box colour and the placeholder. The placeholder fills the box,
 * centres the icon and then calls paintRawBadge for RAW files, so the badge looks the same over a
 * picture and over a placeholder.
 */
#include "features/library/viewable_image_paint.h"

#include "app/theme.h"
#include "widgets/icons.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace quilra {

namespace {
constexpr int badgeInset = 6;
}

QRectF fittedPictureRect(QSizeF picture, const QRectF& box, ImageFit fit)
{
    // An empty picture or box yields an empty rect instead of a scale by zero.
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // Cover grows the picture until it fills both sides and lets the overflow hang out; contain
    // shrinks it until both sides fit. For example, 400×300 into 200×200 gives cover 267×200 at x
    // −33, and contain 200×150 at y 25.
    picture.scale(box.size(), fit == ImageFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {box.x() + (box.width() - picture.width()) / 2, box.y() + (box.height() - picture.height()) / 2,
            picture.width(), picture.height()};
}

void paintRawBadge(QPainter& p, const QRectF& box)
{
    const QFont font = QuilraTheme::font(9, QFont::Bold);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("RAW");
    // The label is the text width plus 10 and the line height plus 2, so the centred text has 5
    // pixels on each side.
    const QRectF label(box.x() + badgeInset, box.y() + badgeInset, fm.horizontalAdvance(text) + 10, fm.height() + 2);
    // Saving and restoring keeps the caller's pen, brush, font and hints for whatever it draws
    // next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(label, 3, 3);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 230));
    p.drawText(label, Qt::AlignCenter, text);
    p.restore();
}

QColor pictureBoxColor()
{
    return QuilraTheme::color(ThemeRole::Raised);
}

void paintPicturePlaceholder(QPainter& p, const QRectF& box, const QString& icon, qreal iconSize, bool rawBadge,
                             qreal dpr)
{
    p.fillRect(box, pictureBoxColor());
    // The icon is requested at a whole pixel size and drawn at that size around the box centre, so
    // a fractional iconSize is rounded first.
    const int size = int(std::lround(iconSize));
    const QPixmap pixmap = quilraIconPixmap(icon, size, ThemeRole::Muted, IconStyle::Outlined, dpr);
    const QPointF centre = box.center();
    p.drawPixmap(QRectF(centre.x() - size / 2.0, centre.y() - size / 2.0, size, size), pixmap, pixmap.rect());
    if (rawBadge)
        paintRawBadge(p, box);
}

} // namespace quilra
