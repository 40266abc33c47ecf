#include "features/workspace/unshown_photo.h"

#include "app/theme.h"
#include "widgets/icons.h"

#include <QFontMetrics>
#include <QPainter>

namespace quilra {

namespace {
constexpr int iconSize = 48;
constexpr double gapAfterIcon = 12;
constexpr double nameHeight = 20;
constexpr double sideMargin = 24;
} // namespace

UnshownPhoto::UnshownPhoto(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("workspaceUnshownPhoto"));
}

void UnshownPhoto::setName(const QString& name)
{
    if (name == _name)
        return;
    _name = name;
    setAccessibleName(name);
    update();
}

void UnshownPhoto::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The icon, the gap and the name line make one 80-pixel block (48 + 12 + 20). Centring it puts
    // its top at (height − 80) / 2, which is 110 in a 300-high widget.
    const double total = iconSize + gapAfterIcon + nameHeight;
    double y = (height() - total) / 2;
    const QPixmap icon =
        quilraIconPixmap(QStringLiteral("broken_image"), iconSize, ThemeRole::Muted, IconStyle::Outlined, devicePixelRatioF());
    p.drawPixmap(QRectF((width() - iconSize) / 2.0, y, iconSize, iconSize), icon, icon.rect());
    y += iconSize + gapAfterIcon;

    const QFont font = QuilraTheme::font(13);
    // The name line keeps 24 pixels clear at each side and is cut in the middle to that width. Its
    // width is clamped at zero in a widget narrower than 48.
    const QRectF line(sideMargin, y, std::max(0.0, width() - 2 * sideMargin), nameHeight);
    p.setPen(QuilraTheme::muted());
    p.setFont(font);
    p.drawText(line, Qt::AlignCenter, QFontMetrics(font).elidedText(_name, Qt::ElideMiddle, int(line.width())));
}

} // namespace quilra
