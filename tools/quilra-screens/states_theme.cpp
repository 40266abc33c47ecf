// The palette roles as swatches: a check that the theme and the icon set load.
#include "screen_states.h"

#include "app/theme.h"
#include "widgets/icons.h"

#include <QGridLayout>
#include <QLabel>

namespace quilra::screens {
namespace {

std::unique_ptr<QWidget> buildPalette(const StateContext&)
{
    // Each role gets a row with the same icon tinted in that role, beside the role's name written
    // in that role's colour; there are nine roles in all.
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* grid = new QGridLayout(root.get());
    const std::pair<ThemeRole, const char*> roles[] = {
        {ThemeRole::Gold, "gold"},         {ThemeRole::Background, "background"}, {ThemeRole::Panel, "panel"},
        {ThemeRole::Raised, "raised"},     {ThemeRole::Text, "text"},             {ThemeRole::Muted, "muted"},
        {ThemeRole::Hairline, "hairline"}, {ThemeRole::Error, "error"},           {ThemeRole::ErrorText, "error text"},
    };
    int row = 0;
    for (const auto& [role, name] : roles) {
        auto* icon = new QLabel;
        icon->setPixmap(quilraIconPixmap(QStringLiteral("photo_library"), 24, role));
        auto* label = new QLabel(QString::fromLatin1(name));
        // `HexArgb` gives the colour as #AARRGGBB, so a role with transparency keeps its alpha in
        // the stylesheet.
        label->setStyleSheet(QStringLiteral("color: %1").arg(QuilraTheme::color(role).name(QColor::HexArgb)));
        grid->addWidget(icon, row, 0);
        grid->addWidget(label, row, 1);
        ++row;
    }
    return root;
}

const bool registered = registerState({QStringLiteral("theme-palette"), {QSize(400, 360)}, buildPalette});

} // namespace
} // namespace quilra::screens
