#pragma once

#include <QString>

namespace quilra {

// The application style sheet of the dark theme, with the palette roles filled in.
QString themeStyleSheet();

} // namespace quilra
