#pragma once

#include <QString>

#include <optional>

namespace quilra {

// The desktop's text size setting, applied to the application's fonts only within 0.9..1.15
// so that a large system setting cannot break the layouts.
class TextScale {
public:
    static constexpr double minFactor = 0.9;
    static constexpr double maxFactor = 1.15;

    // The factor applied for a desktop text scale; a scale that is not a positive number
    // counts as 1.
    static double clampFactor(double desktopScale);

    // The desktop's text scale: its font size against the stock size of that desktop, times
    // the font DPI against 96 when one is forced.
    static double desktopScale(double fontPointSize, double stockPointSize, std::optional<double> fontDpi);

    // The stock font size (points) of the desktop named by XDG_CURRENT_DESKTOP.
    static double stockPointSize(const QString& currentDesktop);

    // Reads the desktop's font (call before the theme replaces the application font),
    // XDG_CURRENT_DESKTOP and QT_FONT_DPI, and remembers the clamped factor.
    static double detect();

    // The factor in force (1 until `detect` or `setFactor`); QuilraTheme sizes every text
    // by it, so the theme is applied after it is set.
    static double factor();
    static void setFactor(double factor);
    // A text size of the design in logical pixels at the factor in force, for the few places
    // that size text without QuilraTheme::font (caption font previews, local style sheets).
    static double pixels(double designPixels) { return designPixels * factor(); }
};

} // namespace quilra
