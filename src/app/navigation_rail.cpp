/*
 * Builds the desktop layout's left rail: one NavigationDestination per shared table entry stacked
 * at the top, then a stretch, then a nested column holding the gold "BETA" label and the help
 * button. Destination clicks become destinationChosen with the entry's index, and the help click
 * is forwarded as helpRequested. As on the bar, the buttons' auto-exclusive checked state is the
 * only store of the selection.
 */
#include "app/navigation_rail.h"

#include "app/navigation_destination.h"
#include "app/shell_destinations.h"
#include "app/text_scale.h"
#include "app/theme.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quilra {

NavigationRail::NavigationRail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setMinimumWidth(minimumWidth);
    // The rail's width is fixed and its height follows the window.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, bottomMargin);
    layout->setSpacing(12);
    for (int i = 0; i < static_cast<int>(shellDestinations.size()); ++i) {
        const ShellDestination& d = shellDestinations[static_cast<size_t>(i)];
        auto* button = new NavigationDestination(QString::fromLatin1(d.label), QString::fromLatin1(d.icon), 56, this);
        button->setObjectName(QStringLiteral("rail") + QString::fromLatin1(d.label));
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT destinationChosen(i); });
        // Centring keeps each button at its own size hint instead of stretching it to the rail's
        // width.
        layout->addWidget(button, 0, Qt::AlignHCenter);
        _destinations << button;
    }
    // The stretch pushes the beta mark and the help button to the bottom edge.
    layout->addStretch(1);

    _beta = new QLabel(QStringLiteral("BETA"), this);
    _beta->setObjectName(QStringLiteral("betaMark"));
    QFont betaFont = QuilraTheme::font(9, QFont::Bold);
    betaFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    _beta->setFont(betaFont);
    QPalette betaPalette = _beta->palette();
    // QLabel paints its text with WindowText, so this role alone makes the mark gold.
    betaPalette.setColor(QPalette::WindowText, QuilraTheme::gold());
    _beta->setPalette(betaPalette);
    _beta->setAlignment(Qt::AlignHCenter);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    bottom->addWidget(_beta, 0, Qt::AlignHCenter);
    layout->addLayout(bottom);

    _help = new QToolButton(this);
    _help->setObjectName(QStringLiteral("helpButton"));
    _help->setIcon(quilraIcon(QStringLiteral("help_outline"), ThemeRole::Muted));
    _help->setIconSize(QSize(22, 22));
    _help->setAutoRaise(true);
    _help->setToolTip(QStringLiteral("Help & feedback"));
    _help->setAccessibleName(QStringLiteral("Help & feedback"));
    _help->setCursor(Qt::PointingHandCursor);
    // Signal-to-signal connection: the rail re-emits the click as helpRequested without handling
    // it. The help button is not in _destinations, so selection ignores it.
    connect(_help, &QToolButton::clicked, this, &NavigationRail::helpRequested);
    bottom->addWidget(_help, 0, Qt::AlignHCenter);

    // Checking the first button emits no clicked signal, so no destinationChosen fires while the
    // rail is being built.
    setSelected(0);
}

void NavigationRail::setSelected(int position)
{
    if (NavigationDestination* d = _destinations.value(position))
        d->setChecked(true);
}

int NavigationRail::selected() const
{
    for (int i = 0; i < _destinations.size(); ++i)
        if (_destinations[i]->isChecked())
            return i;
    return -1;
}

void NavigationRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QuilraTheme::panel());
}

} // namespace quilra
