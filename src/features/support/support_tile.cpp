/*
 * Paints one row of the help sheet as a button 56 pixels high that stretches in width. The gold
 * icon sits at the left, and a title with a subtitle below it forms a block centred vertically.
 * Both texts are elided to fit. Enter and leave events track hover, and the row gets a
 * hairline-coloured background while it is hovered, pressed or focused.
 */
#include "features/support/support_tile.h"

#include "app/theme.h"
#include "widgets/icons.h"

#include <QPainter>

namespace quilra {

namespace {
constexpr int tileIconSize = 22;
constexpr int horizontalPadding = 16;
constexpr int iconGap = 16;
} // namespace

SupportTile::SupportTile(QString iconName, QString title, QString subtitle, QWidget* parent)
    : QAbstractButton(parent), _iconName(std::move(iconName)), _title(std::move(title)), _subtitle(std::move(subtitle))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The accessible name and description carry the same texts the row draws.
    setAccessibleName(_title);
    setAccessibleDescription(_subtitle);
    // With a fixed vertical policy the row stays at its 56-pixel hint height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SupportTile::sizeHint() const { return {320, 56}; }

void SupportTile::enterEvent(QEnterEvent* event)
{
    // `_hovered` is one of the three states behind the highlight; update repaints it.
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SupportTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SupportTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered || isDown() || hasFocus())
        p.fillRect(rect(), QuilraTheme::hairline());

    // The icon is centred vertically: in a 56-high row its top is (56 − 22) / 2 = 17.
    const int iconTop = (height() - tileIconSize) / 2;
    p.drawPixmap(horizontalPadding, iconTop,
                 quilraIconPixmap(_iconName, tileIconSize, ThemeRole::Gold, IconStyle::Outlined, devicePixelRatioF()));

    // Text starts at 16 + 22 + 16 = 54. In a 320-wide row it gets 320 − 54 − 16 = 250 pixels.
    const int textLeft = horizontalPadding + tileIconSize + iconGap;
    const int textWidth = width() - textLeft - horizontalPadding;
    const QFont titleFont = QuilraTheme::font(14, QFont::DemiBold);
    const QFont subtitleFont = QuilraTheme::font(12);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // The block is the title height, a 2-pixel gap and the subtitle height, and it is centred as
    // one unit.
    const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - block) / 2;

    p.setFont(titleFont);
    p.setPen(QuilraTheme::text());
    // Text too long for the width ends in an ellipsis instead of running past the right padding.
    p.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(_title, Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(QuilraTheme::muted());
    p.drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, textWidth));
}

} // namespace quilra
