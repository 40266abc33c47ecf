/*
 * Builds labels and divider lines coloured from the theme through each widget's palette: labels by
 * WindowText, dividers by a filled Window background.
 */
#include "widgets/themed_parts.h"

#include <QLabel>
#include <QWidget>

namespace quilra {

QLabel* themedLabel(const QString& text, double px, ThemeRole role, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QuilraTheme::font(px, weight));
    setLabelRole(label, role);
    return label;
}

// The label's current palette is changed, so its other roles stay; this can recolour an existing
// label as well.
void setLabelRole(QLabel* label, ThemeRole role)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QuilraTheme::color(role));
    label->setPalette(pal);
}

QWidget* hairlineDivider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QWidget(parent);
    // One pixel thick across the orientation, free to stretch along it.
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // Without auto-fill the Window colour is never painted and the line stays invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QuilraTheme::hairline());
    line->setPalette(pal);
    return line;
}

} // namespace quilra
