#include "features/shutter/shutter_count_screen.h"

namespace quilra {

ShutterCountScreen::ShutterCountScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shutterCountScreen"));
}

} // namespace quilra
