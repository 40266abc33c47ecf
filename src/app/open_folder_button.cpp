/*
 * Paints a gold rounded "Open folder" button with an outlined folder icon and a left-aligned
 * label. sizeHint measures the same font and paddings that paintEvent lays out, so the hint fits
 * the painted content. When the button is disabled, the gold fill gives way to a faint
 * text-coloured fill, and the icon and label are drawn at reduced opacity.
 */
#include "app/open_folder_button.h"

#include "app/text_scale.h"
#include "app/theme.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quilra {

namespace {

constexpr int sidePadding = 16;
constexpr int iconGap = 8;

QFont labelFont() { return QuilraTheme::font(14, QFont::DemiBold); }

} // namespace

OpenFolderButton::OpenFolderButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("openFolderButton"));
    setText(QStringLiteral("Open folder"));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::ringRadius, 16);
    setProperty(FocusRings::accentFill, true);
    setAttribute(Qt::WA_Hover);
    // Gives the button a size from the start, even where no layout sets its geometry.
    resize(sizeHint());
}

QSize OpenFolderButton::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const int label = static_cast<int>(std::ceil(fm.horizontalAdvance(text())));
    // Example: a label 80 wide gives 16 + 20 + 8 + 80 + 16 + 4 = 144 × 56. The extra 4 px is slack
    // beyond the painted paddings.
    return {sidePadding + iconSize + iconGap + label + sidePadding + 4, buttonHeight};
}

void OpenFolderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    if (enabled) {
        p.fillPath(shape, QuilraTheme::gold());
        // The translucent Background overlay darkens the gold: more when pressed (0.16) than on
        // hover (0.08).
        if (isDown() || underMouse())
            p.fillPath(shape, QuilraTheme::withOpacity(ThemeRole::Background, isDown() ? 0.16 : 0.08));
    } else {
        p.fillPath(shape, QuilraTheme::withOpacity(ThemeRole::Text, 0.12));
    }

    const ThemeRole foreground = enabled ? ThemeRole::Background : ThemeRole::Text;
    const double opacity = enabled ? 1.0 : 0.38;
    const QPixmap icon = quilraIconPixmap(QStringLiteral("folder_open"), iconSize, foreground, IconStyle::Outlined,
                                          devicePixelRatioF());
    // Opacity is set after the fills, so it dims only the icon and label of a disabled button.
    p.setOpacity(opacity);
    p.drawPixmap(QPointF(sidePadding, (height() - iconSize) / 2.0), icon);
    p.setFont(labelFont());
    p.setPen(QuilraTheme::color(foreground));
    // The label starts after the icon and its gap, and ends one side padding before the right
    // edge.
    const QRectF label(sidePadding + iconSize + iconGap, 0, width() - sidePadding * 2 - iconSize - iconGap, height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace quilra
