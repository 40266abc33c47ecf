/*
 * Draws one navigation button as a rounded indicator pill holding the icon, with a single-line
 * label centred below it. sizeHint and paintEvent take their heights from the same constants and
 * from lineHeightPx, which follows TextScale::factor. Because of that, the size a layout reserves
 * and the block that is painted stay in step.
 */
#include "app/navigation_destination.h"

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

constexpr int indicatorHeight = 32;
constexpr int labelGap = 4;

QFont labelFont(bool selected)
{
    // Selected labels are DemiBold. sizeHint always measures with this wider face, so selecting a
    // button never changes its width.
    return QuilraTheme::font(NavigationDestination::labelPixelSize, selected ? QFont::DemiBold : QFont::Normal);
}

int lineHeightPx()
{
    // Rounds up so that text never clips. At factor 1, 11 × 1.1 = 12.1 becomes 13 px. At 1.15 the
    // result is 13.915, which becomes 14 px.
    return static_cast<int>(
        std::ceil(NavigationDestination::labelPixelSize * TextScale::factor() * NavigationDestination::labelLineHeight));
}

} // namespace

NavigationDestination::NavigationDestination(const QString& label, const QString& iconName, int indicatorWidth,
                                             QWidget* parent)
    : QAbstractButton(parent), _iconName(iconName), _indicatorWidth(indicatorWidth)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    // Auto-exclusive buttons that share a parent act as one group: checking one unchecks the
    // others. The bar and the rail each rely on this for their selection.
    setAutoExclusive(true);
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::ringRadius, 12);
    setCursor(Qt::PointingHandCursor);
    // Without WA_Hover, entering and leaving the button would not repaint it, and the underMouse
    // hover tint would go stale.
    setAttribute(Qt::WA_Hover);
}

QSize NavigationDestination::sizeHint() const
{
    const QFontMetricsF fm(labelFont(true));
    const int labelWidth = static_cast<int>(std::ceil(fm.horizontalAdvance(text())));
    // Example at factor 1, with an indicator 64 wide and a label 40 wide: the result is 72 × (4 +
    // 32 + 4 + 13 + 4) = 72 × 57.
    return {std::max(_indicatorWidth, labelWidth) + 8, 4 + indicatorHeight + labelGap + lineHeightPx() + 4};
}

// The minimum equals the hint, so a layout never squeezes the pill or the label.
QSize NavigationDestination::minimumSizeHint() const { return sizeHint(); }

void NavigationDestination::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const int lineHeight = lineHeightPx();
    const int contentHeight = indicatorHeight + labelGap + lineHeight;
    // The block of pill, gap and label is centred vertically. If the widget is shorter than the
    // block, top goes negative and the block is cut at both ends.
    const int top = (height() - contentHeight) / 2;
    const QRectF pill((width() - _indicatorWidth) / 2.0, top, _indicatorWidth, indicatorHeight);

    QPainterPath pillPath;
    // A corner radius of half the pill height makes both ends fully round.
    pillPath.addRoundedRect(pill, indicatorHeight / 2.0, indicatorHeight / 2.0);
    // Selected wins over hover and press. An unselected button at rest gets no pill at all. A
    // pressed button (0.10) is tinted more strongly than a hovered one (0.06).
    if (selected)
        p.fillPath(pillPath, QuilraTheme::withOpacity(ThemeRole::Gold, 0.22));
    else if (underMouse() || isDown())
        p.fillPath(pillPath, QuilraTheme::withOpacity(ThemeRole::Text, isDown() ? 0.10 : 0.06));

    const qreal dpr = devicePixelRatioF();
    // The pixmap is made at the device pixel ratio so that the icon stays sharp on high-density
    // screens.
    const QPixmap icon = quilraIconPixmap(_iconName, iconSize, selected ? ThemeRole::Gold : ThemeRole::Muted,
                                          selected ? IconStyle::Filled : IconStyle::Outlined, dpr);
    const QPointF iconAt(pill.center().x() - iconSize / 2.0, pill.center().y() - iconSize / 2.0);
    p.drawPixmap(iconAt, icon);

    p.setFont(labelFont(selected));
    p.setPen(selected ? QuilraTheme::text() : QuilraTheme::muted());
    // The label box spans the full widget width, so a label wider than the pill still centres on
    // the button.
    const QRectF labelBox(0, pill.bottom() + labelGap, width(), lineHeight);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace quilra
