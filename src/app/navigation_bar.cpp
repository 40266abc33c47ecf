/*
 * Builds the phone layout's bottom bar from the shared destination table, one
 * NavigationDestination per entry in a row, and turns each click into destinationChosen with that
 * entry's index. The buttons hold the selection themselves through their auto-exclusive checked
 * state, so setSelected and selected only write or read that state.
 */
#include "app/navigation_bar.h"

#include "app/navigation_destination.h"
#include "app/shell_destinations.h"
#include "app/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quilra {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(barHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    for (int i = 0; i < static_cast<int>(shellDestinations.size()); ++i) {
        const ShellDestination& d = shellDestinations[static_cast<size_t>(i)];
        auto* button = new NavigationDestination(QString::fromLatin1(d.label), QString::fromLatin1(d.icon), 64, this);
        button->setObjectName(QStringLiteral("bar") + QString::fromLatin1(d.label));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The index is captured by value, so each button reports its own position. setSelected
        // does not come through here, because setChecked emits no clicked signal.
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT destinationChosen(i); });
        // Equal stretch together with the Expanding policy splits the bar's width evenly among the
        // buttons.
        layout->addWidget(button, 1);
        _destinations << button;
    }
    setSelected(0);
}

void NavigationBar::setSelected(int position)
{
    // QList::value gives nullptr for a position out of range, so such a call changes nothing.
    if (NavigationDestination* d = _destinations.value(position))
        d->setChecked(true);
}

int NavigationBar::selected() const
{
    for (int i = 0; i < _destinations.size(); ++i)
        if (_destinations[i]->isChecked())
            return i;
    return -1;
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::panel());
}

} // namespace quilra
