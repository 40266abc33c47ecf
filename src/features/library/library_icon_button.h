#pragma once

#include "app/theme.h"

#include <QString>

class QToolButton;
class QWidget;

namespace quilra {

// A flat icon button of the library page; its tooltip is also its accessible name.
QToolButton* libraryIconButton(const QString& objectName, const QString& icon, const QString& tooltip,
                               int size = 40, int iconSize = 22, ThemeRole role = ThemeRole::Text,
                               QWidget* parent = nullptr);

// Sets a button's tooltip and accessible name together.
void setButtonTip(QToolButton* button, const QString& tooltip);

} // namespace quilra
