/*
 * Builds the library page's flat icon buttons and keeps each button's tooltip and accessible name
 * equal. The factory sets the tooltip through setButtonTip, which is also how later updates change
 * it.
 */
#include "features/library/library_icon_button.h"

#include "widgets/icons.h"

#include <QToolButton>

namespace quilra {

QToolButton* libraryIconButton(const QString& objectName, const QString& icon, const QString& tooltip, int size,
                               int iconSize, ThemeRole role, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(quilraIcon(icon, role));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setFixedSize(size, size);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    setButtonTip(b, tooltip);
    return b;
}

void setButtonTip(QToolButton* button, const QString& tooltip)
{
    // An unchanged tooltip returns early, so repeated syncs with the same text set nothing.
    if (button->toolTip() == tooltip)
        return;
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
}

} // namespace quilra
