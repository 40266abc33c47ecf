/*
 * Shows one line of muted text cut with an ellipsis to the label's current width and keeps the
 * full text as its tooltip. Both setFullText and every resize re-run elide, which sets the text
 * only when the cut result changes.
 */
#include "features/workspace/tabs/elided_caption.h"

#include "app/theme.h"
#include "widgets/themed_parts.h"

#include <QResizeEvent>

namespace quilra {

ElidedCaption::ElidedCaption(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), _mode(mode)
{
    setFont(QuilraTheme::font(12));
    setLabelRole(this, ThemeRole::Muted);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedCaption::setFullText(const QString& text)
{
    if (text == _full)
        return;
    _full = text;
    setToolTip(text);
    elide();
}

// A zero minimum width lets layouts squeeze the caption as narrow as they like, since elide cuts
// it to fit.
QSize ElidedCaption::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedCaption::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedCaption::elide()
{
    // qMax guards against a negative width. At zero width elidedText returns an empty string, so
    // nothing is shown.
    const QString shown = fontMetrics().elidedText(_full, _mode, qMax(0, width()));
    if (text() != shown)
        setText(shown);
}

} // namespace quilra
