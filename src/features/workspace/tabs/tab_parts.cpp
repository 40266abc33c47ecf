/*
 * Two small builders shared by the tool tabs: a right-aligned muted note label, and a holder that
 * pins a control to the left of its row.
 */
#include "features/workspace/tabs/tab_parts.h"

#include "app/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quilra {

QLabel* trailingNote(QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFont(QuilraTheme::font(11));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The muted colour goes into the palette's WindowText role, the role a QLabel draws its text
    // with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QuilraTheme::muted());
    label->setPalette(palette);
    return label;
}

QWidget* leftAligned(QWidget* control)
{
    // The holder takes the control's parent, and adding the control to its layout moves the
    // control into the holder.
    auto* holder = new QWidget(control->parentWidget());
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(control, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
    return holder;
}

} // namespace quilra
