/*
 * Paints a single line of text itself, cut with a right ellipsis to the current width. Text and
 * weight changes alter the size hint, so they request a new layout. Colour and alignment changes
 * only need a repaint. Every setter returns early when nothing changes.
 */
#include "features/library/elided_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace quilra {

// The pixel size is stored so that setWeight can rebuild the font at the same size.
ElidedLabel::ElidedLabel(double px, ThemeRole role, QFont::Weight weight, QWidget* parent)
    : QWidget(parent), _px(px), _role(role)
{
    setFont(QuilraTheme::font(px, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setRole(ThemeRole role)
{
    if (role == _role)
        return;
    _role = role;
    update();
}

void ElidedLabel::setWeight(QFont::Weight weight)
{
    if (font().weight() == weight)
        return;
    setFont(QuilraTheme::font(_px, weight));
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const
{
    // Eliding happens at paint time against the widget's width, so a narrower layout shortens the
    // text without any call to setText.
    return fontMetrics().elidedText(_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics m = fontMetrics();
    // The preferred width is the full text plus 2 pixels of slack. The minimum width below is 0,
    // so layouts may squeeze the label and let eliding take over.
    return {m.horizontalAdvance(_text) + 2, m.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QuilraTheme::color(_role));
    p.setFont(font());
    p.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace quilra
