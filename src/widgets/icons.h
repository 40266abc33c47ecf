#pragma once

#include "app/theme.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quilra {

enum class IconStyle { Outlined, Filled };

// One icon of the embedded set (see cmake/QuilraIcons.cmake), tinted with a palette role,
// `size` logical pixels square at the device pixel ratio `dpr`. An unknown name gives an
// empty pixmap.
QPixmap quilraIconPixmap(const QString& name, int size, ThemeRole role = ThemeRole::Muted,
                         IconStyle style = IconStyle::Outlined, qreal dpr = 1.0);

// The same icon as a QIcon drawn at any size: `role` when enabled, muted at 40 % when
// disabled, `activeRole` when the button is checked (the "On" state).
QIcon quilraIcon(const QString& name, ThemeRole role = ThemeRole::Muted, IconStyle style = IconStyle::Outlined,
                 ThemeRole activeRole = ThemeRole::Gold);

} // namespace quilra
