/*
 * Shows the controller's places as a row of checkable chips, newest first, after an "Open folder"
 * chip and before a trailing stretch. The constructor builds the layout and calls sync. sync
 * reuses chips by index: it makes new ones only when the list grows, hides the surplus, and
 * records the paths in _shown. Each chip's click handler reads _shown when clicked, so a chip
 * still works after sync gives it another place. setPhone changes the height and hides "Open
 * folder" on a phone.
 */
#include "features/library/places_bar.h"

#include "app/theme.h"
#include "features/library/folder_tree_row.h"
#include "features/library/library_controller.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace quilra {

namespace {

// Shared look of every chip in the row; the caller sets text, icon and checkability.
QToolButton* chip(const QString& objectName, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    QuilraTheme::setStyleClass(b, QStringLiteral("chip"));
    b->setFont(QuilraTheme::font(13));
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(16, 16));
    return b;
}

} // namespace

PlacesBar::PlacesBar(LibraryController& controller, QWidget* parent)
    : HorizontalScrollRow(parent), _controller(controller)
{
    setObjectName(QStringLiteral("placesBar"));

    auto* content = new QWidget;
    _row = new QHBoxLayout(content);
    _row->setContentsMargins(12, 0, 12, 0);
    _row->setSpacing(8);
    _openFolder = chip(QStringLiteral("placesOpenFolderChip"), content);
    _openFolder->setText(QStringLiteral("Open folder"));
    _openFolder->setIcon(quilraIcon(QStringLiteral("folder_open"), ThemeRole::Gold));
    _row->addWidget(_openFolder);
    // The stretch stays last: sync inserts place chips at count() - 1, so they land after "Open
    // folder" and before it.
    _row->addStretch(1);
    setRow(content);
    connect(_openFolder, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.pickAndOpenFolder(), "Could not open folder"); });
    // Sets the initial 56-pixel height and shows "Open folder".
    setPhone(false);
    sync();
}

void PlacesBar::setPhone(bool phone)
{
    _phone = phone;
    setFixedHeight(phone ? 48 : 56);
    _openFolder->setVisible(!phone);
}

void PlacesBar::sync()
{
    QStringList places = _controller.places();
    // Reversed so the controller's last entry becomes the first chip.
    std::reverse(places.begin(), places.end());
    for (qsizetype i = 0; i < places.size(); ++i) {
        // A chip is made only past the existing ones: going from 2 places to 3 creates chip 2, and
        // shrinking never deletes any.
        if (i == _chips.size()) {
            QToolButton* b = chip(QStringLiteral("placeChip%1").arg(i), widget());
            b->setCheckable(true);
            // The chip's own toggle would flip the mark before the folder opens; the mark
            // follows the controller instead.
            connect(b, &QToolButton::clicked, this, [this, i] {
                // The handler captured the index, not the path; if a later sync shortened _shown
                // below it, the click does nothing.
                if (i >= _shown.size())
                    return;
                // Sets the mark back to whether this place is already the open one, undoing the
                // button's own toggle.
                _chips[i]->setChecked(_controller.currentPath() == _shown[i]);
                _controller.run(_controller.openPath(_shown[i], false), "Could not open folder");
            });
            _row->insertWidget(_row->count() - 1, b);
            _chips.append(b);
        }
        QToolButton* b = _chips[i];
        // Text and tooltip change only when this index holds a different path than at the last
        // sync.
        if (i >= _shown.size() || _shown[i] != places[i]) {
            b->setText(FolderTreeNode::labelFor(places[i]));
            b->setToolTip(places[i]);
        }
        b->setChecked(_controller.currentPath() == places[i]);
        b->setVisible(true);
    }
    for (qsizetype i = places.size(); i < _chips.size(); ++i)
        _chips[i]->setVisible(false);
    // _shown is what click handlers and chips() read, so it is set only after every chip matches
    // it.
    _shown = places;
}

QList<QToolButton*> PlacesBar::chips() const
{
    // Surplus hidden chips are left out.
    return _chips.mid(0, _shown.size());
}

} // namespace quilra
