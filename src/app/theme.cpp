/*
 * Holds the application's dark theme: fixed colours per role, fonts scaled by TextScale, a palette
 * built from those colours, and apply, which installs style, palette, font, style sheet and focus
 * rings on the QApplication. Every font is computed from TextScale::factor at the moment of the
 * call. The theme therefore reflects the factor in force when apply runs, and a later change of
 * factor does not reach fonts already made.
 */
#include "app/theme.h"

#include "app/theme_sheet.h"
#include "app/theme_style.h"
#include "app/text_scale.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace quilra {

QColor QuilraTheme::color(ThemeRole role)
{
    switch (role) {
    case ThemeRole::Gold: return QColor::fromRgba(0xFFD5A96A);
    case ThemeRole::Background: return QColor::fromRgba(0xFF12110F);
    case ThemeRole::Panel: return QColor::fromRgba(0xFF0C0B0A);
    case ThemeRole::Raised: return QColor::fromRgba(0xFF1A1916);
    case ThemeRole::Text: return QColor::fromRgba(0xFFEDE9DF);
    case ThemeRole::Muted: return QColor::fromRgba(0xFFAAA69C);
    case ThemeRole::Hairline: return QColor::fromRgba(0x30EDE9DF);
    case ThemeRole::Error: return QColor::fromRgba(0xFFCF6679);
    case ThemeRole::ErrorText: return QColor::fromRgba(0xFFFFC9B8);
    case ThemeRole::ErrorBox: return QColor::fromRgba(0xFF3A1F1A);
    }
    // Reached only for a value outside the enum, and it returns an invalid QColor.
    return {};
}

QColor QuilraTheme::withOpacity(ThemeRole role, double fraction)
{
    QColor c = color(role);
    // The alpha is multiplied, not replaced. An opaque colour at 0.22 ends at alpha 0.22, and a
    // colour that is already translucent gets fainter still.
    c.setAlphaF(c.alphaF() * fraction);
    return c;
}

// Every text of the theme follows the desktop's text scale from here and from the sheet.
QFont QuilraTheme::font(double designPixelSize, QFont::Weight weight)
{
    // Example: a design size of 13 px at factor 1.15 gives 14.95 px.
    const double pixelSize = TextScale::pixels(designPixelSize);
    QFont f(QStringLiteral("Inter"));
    // With no primary screen, 96 DPI is assumed.
    const double dpi = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96.0;
    // Whole pixel sizes are set exactly. A fractional size goes through points instead: 14.95 px
    // at 96 DPI gives 11.2125 pt.
    if (std::abs(pixelSize - std::round(pixelSize)) < 1e-9 || dpi <= 0)
        f.setPixelSize(qRound(pixelSize));
    else
        f.setPointSizeF(pixelSize * 72.0 / dpi); // QFont has no fractional pixel size
    f.setWeight(weight);
    return f;
}

Theme QuilraTheme::dark()
{
    Theme theme;
    QPalette& p = theme.palette;
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, raised());
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::PlaceholderText, muted());
    p.setColor(QPalette::Button, raised());
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::Highlight, gold());
    p.setColor(QPalette::HighlightedText, background());
    p.setColor(QPalette::ToolTipBase, panel());
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::Link, gold());
    p.setColor(QPalette::Mid, hairline());
    // Setting a colour without a group sets it in every group. The disabled overrides therefore
    // have to follow the plain calls above, or those calls would overwrite them.
    p.setColor(QPalette::Disabled, QPalette::Text, muted());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, muted());
    p.setColor(QPalette::Disabled, QPalette::WindowText, muted());
    p.setColor(QPalette::Light, raised());
    p.setColor(QPalette::Midlight, raised());
    p.setColor(QPalette::Dark, panel());
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::BrightText, QColor(0, 0, 0)); // on the error colour
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(ThemeRole::Gold, 0.4));
    // The application's base font uses a 13 px design size, scaled like every other theme font.
    theme.font = font(13);
    theme.styleSheet = themeStyleSheet();
    return theme;
}

void QuilraTheme::apply(QApplication& app)
{
    const Theme theme = dark();
    app.setStyle(createStyle());
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    FocusRings::install(app);
}

QStyle* QuilraTheme::createStyle()
{
    return new ThemeStyle;
}

void QuilraTheme::setStyleClass(QWidget* widget, const QString& styleClass)
{
    // Returning early on an unchanged class avoids a needless repolish and repaint. A null widget
    // is also ignored.
    if (widget == nullptr || widget->property(styleClassProperty).toString() == styleClass)
        return;
    widget->setProperty(styleClassProperty, styleClass);
    // Property selectors are matched at polish time.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // Repaints at once with whatever styling the new selector match gives.
    widget->update();
}

} // namespace quilra
