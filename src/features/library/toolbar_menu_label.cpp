/*
 * Paints a fixed-size flat button as its text followed by a drop-down arrow, with a rounded tint
 * while hovered, keyboard-focused or pressed. sizeHint and paintEvent use the same padding and
 * arrow constants, so the width asked for is exactly the width that the painted text and arrow
 * fill.
 */
#include "features/library/toolbar_menu_label.h"

#include "app/theme.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QPainter>

namespace quilra {

namespace {
constexpr int arrowSize = 18;
constexpr int padding = 8;
} // namespace

ToolbarMenuLabel::ToolbarMenuLabel(QWidget* parent) : QAbstractButton(parent)
{
    setFont(QuilraTheme::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToolbarMenuLabel::sizeHint() const
{
    // Left padding, text advance, a 2-pixel gap, the arrow, then half padding on the right; for
    // example, 60-pixel text gives 8 + 60 + 2 + 18 + 4 = 92 wide and 32 high.
    return {padding + fontMetrics().horizontalAdvance(text()) + 2 + arrowSize + padding / 2, 32};
}

void ToolbarMenuLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || FocusRings::hasKeyboardFocus(this) || isDown()) {
        p.setPen(Qt::NoPen);
        // A pressed button gets a stronger tint (12 % of the text colour) than hover or focus (6
        // %).
        p.setBrush(QuilraTheme::withOpacity(ThemeRole::Text, isDown() ? 0.12 : 0.06));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Leaves room for the arrow and its half padding on the right; text longer than this is cut
    // with an ellipsis.
    const QRect textRect(padding, 0, width() - padding - arrowSize - padding / 2, height());
    p.setPen(QuilraTheme::color(isEnabled() ? ThemeRole::Text : ThemeRole::Muted));
    p.setFont(font());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    const QPixmap arrow = quilraIconPixmap(QStringLiteral("arrow_drop_down"), arrowSize, ThemeRole::Muted,
                                           IconStyle::Outlined, devicePixelRatioF());
    p.drawPixmap(QPoint(width() - arrowSize - padding / 2, (height() - arrowSize) / 2), arrow);
}

} // namespace quilra
