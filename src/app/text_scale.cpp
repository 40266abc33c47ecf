/*
 * Works out how much to scale the application's text from the desktop's font size, the stock size
 * of the running desktop and an optional forced font DPI, then clamps it. The result is stored in
 * a function-local static that factor reads. detect must therefore run before anything that sizes
 * text by the factor is built.
 */
#include "app/text_scale.h"

#include "platform/math/safe_clamp.h"

#include <QFont>
#include <QGuiApplication>

#include <cmath>

namespace quilra {

namespace {

double& factorInForce()
{
    // The static starts at 1.0 on first use, so factor is neutral until detect or setFactor runs.
    static double value = 1.0;
    return value;
}

std::optional<double> envNumber(const char* name)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    // An unset, non-numeric, non-finite, zero or negative value all mean "not forced".
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

} // namespace

double TextScale::clampFactor(double desktopScale)
{
    if (!std::isfinite(desktopScale) || desktopScale <= 0)
        return 1.0;
    // Example: a scale of 1.4 becomes 1.15 and 0.5 becomes 0.9, while NaN and 0 return 1 before
    // clamping.
    return safeClamp(desktopScale, minFactor, maxFactor);
}

double TextScale::desktopScale(double fontPointSize, double stockPointSize, std::optional<double> fontDpi)
{
    double scale = 1.0;
    // pointSizeF gives -1 for a pixel-sized font, which leaves the size ratio at 1.
    if (fontPointSize > 0 && stockPointSize > 0)
        scale = fontPointSize / stockPointSize;
    if (fontDpi && *fontDpi > 0)
        scale *= *fontDpi / 96.0;
    return scale;
}

double TextScale::stockPointSize(const QString& currentDesktop)
{
    // Each desktop's out-of-the-box interface font; Qt's own default elsewhere.
    const QStringList names = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY") || name == QLatin1String("BUDGIE")
            || name == QLatin1String("PANTHEON"))
            return 11;
        if (name == QLatin1String("KDE") || name == QLatin1String("LXQT") || name == QLatin1String("XFCE")
            || name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON") || name == QLatin1String("MATE"))
            return 10;
    }
    return 9;
}

double TextScale::detect()
{
    const QFont desktopFont = QGuiApplication::font();
    const double scale = desktopScale(desktopFont.pointSizeF(),
                                      stockPointSize(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
                                      envNumber("QT_FONT_DPI"));
    // setFactor clamps again. This is harmless, since clamping an already clamped value returns it
    // unchanged.
    setFactor(clampFactor(scale));
    return factor();
}

double TextScale::factor() { return factorInForce(); }

void TextScale::setFactor(double factor) { factorInForce() = clampFactor(factor); }

} // namespace quilra
