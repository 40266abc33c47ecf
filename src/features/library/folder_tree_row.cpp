/*
 * Draws one reusable row of the folder tree and keeps it in step with the controller. The sidebar
 * calls setNode to point the row at a path, depth and place flag, then sync to read the current
 * folder, expanded set, listed children and loading nodes. Both methods compare against cached
 * fields and change only what differs. The expander, the remove button and the row itself each
 * hand a task to the controller's run: toggle expansion, remove the place, or open the folder.
 * Opening the folder also works with Return, Enter or Space.
 */
#include "features/library/folder_tree_row.h"

#include "app/theme.h"
#include "features/library/elided_label.h"
#include "features/library/library_controller.h"
#include "features/library/library_icon_button.h"
#include "widgets/focus_ring.h"
#include "widgets/icons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace quilra {

FolderTreeNode::Expander FolderTreeNode::expanderFor(const LibraryController& controller, const QString& path)
{
    // Order matters. A folder whose listed children are known to be empty gets no expander, even
    // while loading or expanded. Loading beats expanded, and otherwise the expanded set decides. A
    // path not yet listed counts as possibly having subfolders.
    const auto children = controller.treeChildren().constFind(path);
    if (children != controller.treeChildren().constEnd() && children->isEmpty())
        return Expander::none;
    if (controller.loadingNodes().contains(path))
        return Expander::loading;
    return controller.expanded().contains(path) ? Expander::expanded : Expander::collapsed;
}

QString FolderTreeNode::labelFor(const QString& path)
{
    // For a root such as "/" the file name is empty, so the path itself becomes the label.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

FolderTreeNode::FolderTreeNode(LibraryController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("folderTreeRow"));
    setFixedHeight(rowHeight);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);

    auto* row = new QHBoxLayout(this);
    // The margin starts at depth 0's indent. _depth starts at -1, so the first setNode always
    // applies the real margin; depth 2 gives 4 + 14 × 2 = 32.
    row->setContentsMargins(indentFor(0), 0, 4, 0);
    row->setSpacing(2);
    _expanderButton = libraryIconButton(QStringLiteral("treeExpander"), QStringLiteral("chevron_right"),
                                        QStringLiteral("Expand"), 28, 18, ThemeRole::Muted, this);
    // The hidden expander keeps its space, so folder icons and names line up whether or not a row
    // has a chevron.
    QSizePolicy keep = _expanderButton->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _expanderButton->setSizePolicy(keep);
    _expanderButton->hide();
    row->addWidget(_expanderButton);
    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("treeFolderIcon"));
    _icon->setFixedSize(18, 18);
    row->addWidget(_icon);
    row->addSpacing(6);
    _label = new ElidedLabel(13, ThemeRole::Text, QFont::Normal, this);
    _label->setObjectName(QStringLiteral("treeLabel"));
    row->addWidget(_label, 1);
    _remove = libraryIconButton(QStringLiteral("removePlaceButton"), QStringLiteral("close"),
                                QStringLiteral("Remove place"), 24, 14, ThemeRole::Muted, this);
    _remove->hide();
    row->addWidget(_remove);

    connect(_expanderButton, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.toggleTreeExpanded(_path), "Could not list folder"); });
    connect(_remove, &QToolButton::clicked, this,
            [this] { _controller.run(_controller.removePlace(_path), "Could not remove place"); });
}

void FolderTreeNode::setNode(const QString& path, int depth, bool place)
{
    // The path, depth and place flag are each applied only when they change, so handing a row the
    // same node again costs nothing.
    if (path != _path) {
        _path = path;
        _label->setText(labelFor(path));
        setToolTip(path);
        setAccessibleName(labelFor(path));
    }
    if (depth != _depth) {
        _depth = depth;
        // layout() is the QHBoxLayout made in the constructor, so the cast holds.
        static_cast<QHBoxLayout*>(layout())->setContentsMargins(indentFor(depth), 0, 4, 0);
    }
    if (place != _place) {
        _place = place;
        _remove->setVisible(place);
    }
}

void FolderTreeNode::sync()
{
    const bool current = _controller.currentPath() == _path;
    const bool open = _controller.expanded().contains(_path);
    // _iconSet forces the first sync to set an icon even when current and open match their false
    // defaults.
    if (current != _current || open != _openIcon || !_iconSet) {
        _current = current;
        _label->setWeight(current ? QFont::DemiBold : QFont::Normal);
        _setIcon(open, current);
        update();
    }
    const Expander e = expanderFor(_controller, _path);
    // The second test re-applies the expander when the button's visibility disagrees with the
    // cached kind, so the two cannot drift apart.
    if (e != _expander || _expanderButton->isHidden() != (e == Expander::none)) {
        _expander = e;
        _expanderButton->setVisible(e != Expander::none);
        if (e != Expander::none) {
            const QString icon = e == Expander::loading  ? QStringLiteral("hourglass_empty")
                                 : e == Expander::expanded ? QStringLiteral("expand_more")
                                                           : QStringLiteral("chevron_right");
            _expanderButton->setIcon(quilraIcon(icon, ThemeRole::Muted));
        }
    }
    // The tip follows the expanded set rather than the expander kind, so a loading folder that is
    // expanded reads "Collapse".
    setButtonTip(_expanderButton, open ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

void FolderTreeNode::_setIcon(bool open, bool current)
{
    _iconSet = true;
    _openIcon = open;
    _icon->setPixmap(quilraIconPixmap(open ? QStringLiteral("folder_open") : QStringLiteral("folder"), 18,
                                      current ? ThemeRole::Gold : ThemeRole::Muted, IconStyle::Outlined,
                                      devicePixelRatioF()));
}

void FolderTreeNode::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    // The gold tint of the current folder takes precedence over the hover or keyboard-focus tint.
    if (_current)
        fill = QuilraTheme::withOpacity(ThemeRole::Gold, 0.14);
    else if (underMouse() || FocusRings::hasKeyboardFocus(this))
        fill = QuilraTheme::withOpacity(ThemeRole::Text, 0.06);
    if (fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The fill is inset 4 pixels at the sides and 1 at top and bottom, with 6-pixel rounded
        // corners.
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
    }
}

void FolderTreeNode::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on this row arms it, so a release opens the folder only when the press
    // also began here.
    _pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void FolderTreeNode::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap)
        _open();
}

void FolderTreeNode::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        _open();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FolderTreeNode::_open()
{
    // An empty path means the row has not been given a node yet, so there is nothing to open.
    if (!_path.isEmpty())
        _controller.run(_controller.openPath(_path, false), "Could not open folder");
}

} // namespace quilra
