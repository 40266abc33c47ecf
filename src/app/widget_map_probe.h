#pragma once

namespace quilra {

// A developer aid for driving the real window from outside (the end-to-end test): when
// QUILRA_WIDGET_MAP names a file, the application keeps in it one line per visible named
// widget, "objectName x y width height enabled" in screen coordinates, rewritten whenever the
// list changes. Nothing happens otherwise.
void startWidgetMapIfAsked();

} // namespace quilra
