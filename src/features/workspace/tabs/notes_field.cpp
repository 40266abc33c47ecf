/*
 * A one-line notes editor that paints its own muted hint over the empty field, in a smaller font
 * than the typed text. Every user edit is passed on as notesEdited with the full text.
 */
#include "features/workspace/tabs/notes_field.h"

#include "app/theme.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace quilra {

NotesField::NotesField(const QString& identity, const QString& initialText, QWidget* parent)
    : QLineEdit(initialText, parent)
    , _identity(identity)
{
    setObjectName(QStringLiteral("notesField"));
    setAccessibleName(QStringLiteral("Notes"));
    setFont(QuilraTheme::font(13));
    setFixedHeight(fieldHeight);
    // textEdited fires only for user edits, so setting the text from code never emits notesEdited.
    connect(this, &QLineEdit::textEdited, this, &NotesField::notesEdited);
}

// The hint is drawn here: it is smaller (12) than the text (13), which a placeholder cannot be.
void NotesField::paintEvent(QPaintEvent* event)
{
    // The base paint comes first so the frame and text are drawn, and the hint is added on top
    // only while the field is empty.
    QLineEdit::paintEvent(event);
    if (!text().isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The hint sits in the style's contents rect inset 2 px on each side and is elided to that
    // width.
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
    QPainter p(this);
    p.setFont(QuilraTheme::font(12));
    p.setPen(QuilraTheme::muted());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(QStringLiteral("Optional notes"), Qt::ElideRight, area.width()));
}

} // namespace quilra
