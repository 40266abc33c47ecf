/*
 * Renders SVG icons from the resource set as flat tints. render loads the named file for the
 * style, draws it at the device pixel ratio and replaces its colours with one colour.
 * quilraIconPixmap calls it once with a theme colour. quilraIcon wraps a TintedIconEngine that
 * renders again on each request and looks up the colour for the icon's mode and state when it
 * draws.
 */
#include "widgets/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace quilra {

namespace {

QString resourcePath(const QString& name, IconStyle style)
{
    const QString folder = style == IconStyle::Filled ? QStringLiteral("filled") : QStringLiteral("outlined");
    // For example "check" in the filled style becomes ":/icons/filled/check.svg".
    return QStringLiteral(":/icons/%1/%2.svg").arg(folder, name);
}

QPixmap render(const QString& name, QSize size, const QColor& colour, IconStyle style, qreal dpr)
{
    QSvgRenderer svg(resourcePath(name, style));
    // A missing resource or an empty size gives a null pixmap.
    if (!svg.isValid() || size.isEmpty())
        return {};
    // A size of 14 at dpr 2 gives a 28×28 pixmap, marked with ratio 2 below so it still lays out
    // as 14 logical pixels.
    QPixmap pixmap(size * dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        // SourceIn keeps the SVG's alpha but takes its colour from the fill, so any icon becomes
        // one flat tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), colour);
    }
    // Set after painting, so the SVG was drawn across the full device-pixel area.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QString name, IconStyle style, ThemeRole role, ThemeRole activeRole)
        : _name(std::move(name)), _style(style), _role(role), _activeRole(activeRole)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Uses the target device's ratio, or 1 when the painter has no device.
        const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(_name, rect.size(), colourFor(mode, state), _style, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return render(_name, size, colourFor(mode, state), _style, 1.0);
    }

    // QIcon asks with the size already in device pixels; rendering it at `scale` again would
    // make a pixmap of scale² times the pixels.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A zero, negative or NaN scale is treated as 1.
        if (!(scale > 0))
            scale = 1;
        // For example 36×36 at scale 2 gives 18×18 logical, rendered at ratio 2 back to 36 device
        // pixels; qMax keeps tiny sizes from rounding to 0.
        const QSize logical(qMax(1, qRound(size.width() / scale)), qMax(1, qRound(size.height() / scale)));
        return render(_name, logical, colourFor(mode, state), _style, scale);
    }

    QIconEngine* clone() const override { return new TintedIconEngine(_name, _style, _role, _activeRole); }

private:
    QColor colourFor(QIcon::Mode mode, QIcon::State state) const
    {
        // Disabled ignores the checked state.
        if (mode == QIcon::Disabled)
            return QuilraTheme::withOpacity(ThemeRole::Muted, 0.4);
        return QuilraTheme::color(state == QIcon::On ? _activeRole : _role);
    }

    QString _name;
    IconStyle _style;
    ThemeRole _role;
    ThemeRole _activeRole;
};

} // namespace

QPixmap quilraIconPixmap(const QString& name, int size, ThemeRole role, IconStyle style, qreal dpr)
{
    return render(name, QSize(size, size), QuilraTheme::color(role), style, dpr);
}

QIcon quilraIcon(const QString& name, ThemeRole role, IconStyle style, ThemeRole activeRole)
{
    return QIcon(new TintedIconEngine(name, style, role, activeRole));
}

} // namespace quilra
