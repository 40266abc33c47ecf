/*
 * Builds the Library page and keeps it in step with the controller. The constructor stacks the top
 * bar, the sort and filter bar, the error banner, and a body that holds both the sidebar and the
 * places bar. The layout pass shows only one of the two, depending on window width, and flips the
 * body's direction to match. Every controller change runs sync, which refreshes only the visible
 * parts and reorders tab focus. Opening photos and their menus is handed to LibraryImageActions,
 * whose viewer-closed callback puts the grid back on the photo that was viewed.
 */
#include "features/library/library_screen.h"

#include "app/layout.h"
#include "features/library/error_banner.h"
#include "features/library/gallery_grid.h"
#include "features/library/gallery_pane.h"
#include "features/library/library_chrome.h"
#include "features/library/library_controller.h"
#include "features/library/library_image_actions.h"
#include "features/library/places_bar.h"
#include "features/library/places_sidebar.h"
#include "features/library/sort_filter_bar.h"
#include "widgets/tab_chain.h"
#include "widgets/themed_parts.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace quilra {

LibraryScreen::LibraryScreen(LibraryController& controller, OpenInEditor onOpenInEditor, QWidget* parent)
    : QWidget(parent), _controller(controller), _onOpenInEditor(std::move(onOpenInEditor))
{
    setObjectName(QStringLiteral("libraryScreen"));
    setMinimumSize(1, 1);
    // _actions is created before _gallery, but its callback reads _gallery only when a viewer
    // closes, and by then the constructor has finished.
    _actions = new LibraryImageActions(_controller, _onOpenInEditor, this, [this](const QString& viewed) {
        // Back in the grid, at the photo that was viewed.
        GalleryGrid* grid = _gallery->grid();
        grid->setCurrentPath(viewed);
        if (grid->isVisible())
            grid->setFocus(Qt::OtherFocusReason);
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The top bar's editor button passes no path.
    _chrome = new LibraryChrome(_controller, [this] {
        if (_onOpenInEditor)
            _onOpenInEditor(std::nullopt);
    });
    column->addWidget(_chrome);
    _sortFilter = new GallerySortFilterBar(_controller);
    column->addWidget(_sortFilter);
    _sortFilterRule = hairlineDivider(Qt::Horizontal);
    _sortFilterRule->setObjectName(QStringLiteral("sortFilterRule"));
    column->addWidget(_sortFilterRule);
    _banner = new ErrorBanner(_controller);
    column->addWidget(_banner);

    _body = new QBoxLayout(QBoxLayout::LeftToRight);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(0);
    _sidebar = new PlacesSidebar(_controller);
    _placesBar = new PlacesBar(_controller);
    _verticalRule = hairlineDivider(Qt::Vertical);
    _verticalRule->setObjectName(QStringLiteral("sidebarRule"));
    _horizontalRule = hairlineDivider(Qt::Horizontal);
    _horizontalRule->setObjectName(QStringLiteral("placesBarRule"));
    _gallery = new GalleryPane(
        _controller, [this](const GalleryEntry& entry) { _actions->openFullscreen(entry); },
        [this](const GalleryEntry& entry, QPoint globalPos) { _actions->showImageMenu(entry, globalPos); });
    _body->addWidget(_sidebar);
    // Both places widgets stay in the body and _applyLayout hides the one not in use, so switching
    // layouts needs no re-parenting.
    _body->addWidget(_placesBar);
    _body->addWidget(_verticalRule);
    _body->addWidget(_horizontalRule);
    // Stretch 1 lets the gallery take all the remaining space in either direction.
    _body->addWidget(_gallery, 1);
    column->addLayout(_body, 1);

    connect(&_controller, &LibraryController::changed, this, &LibraryScreen::sync);
    // Layout runs before the first sync so that _compact already decides which places widget sync
    // refreshes.
    _applyLayout();
    sync();
}

void LibraryScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _applyLayout();
}

void LibraryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _applyLayout();
    // The keyboard starts in the grid, not on the first button of the top bar.
    QTimer::singleShot(0, this, [this] {
        QWidget* focused = window()->focusWidget();
        const bool elsewhere = !focused || !isAncestorOf(focused) || _chrome->isAncestorOf(focused);
        if (isVisible() && _gallery->grid()->isVisible() && elsewhere)
            _gallery->grid()->setFocus(Qt::OtherFocusReason);
    });
}

void LibraryScreen::_applyLayout()
{
    const bool phone = QuilraLayout::isPhone(this);
    const double width = QuilraLayout::windowWidth(this);
    // A width that is not finite does not count as compact by itself.
    const bool compact = phone || (std::isfinite(width) && width < compactBelow);
    const bool compactWidth = phone || QuilraLayout::isCompactWidth(this);
    const bool narrow = phone || QuilraLayout::isNarrowWidth(this);
    // Nothing is rebuilt unless one of the four flags changes, so an ordinary resize costs only
    // these checks.
    if (_laidOut && phone == _phone && compact == _compact && compactWidth == _compactWidth && narrow == _narrow)
        return;
    _laidOut = true;
    _phone = phone;
    _compact = compact;
    _compactWidth = compactWidth;
    _narrow = narrow;

    _chrome->applyLayout(phone, compactWidth, narrow);
    _body->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _sidebar->setVisible(!compact);
    _verticalRule->setVisible(!compact);
    _placesBar->setVisible(compact);
    _horizontalRule->setVisible(compact);
    _placesBar->setPhone(phone);
    // Only the widget now shown is synced; the hidden one is synced when a later layout pass shows
    // it.
    if (compact)
        _placesBar->sync();
    else
        _sidebar->sync();
    _orderTabs();
}

void LibraryScreen::sync()
{
    const bool open = _controller.currentPath().has_value();
    _chrome->sync();
    // The sort and filter bar is hidden until a folder is open, and is synced only then.
    _sortFilter->setVisible(open);
    _sortFilterRule->setVisible(open);
    if (open)
        _sortFilter->sync();
    const bool banner = ErrorBanner::wanted(_controller);
    _banner->setVisible(banner);
    if (banner)
        _banner->sync();
    if (_compact)
        _placesBar->sync();
    else
        _sidebar->sync();
    _orderTabs();
}

void LibraryScreen::_orderTabs()
{
    orderTabChain({_chrome, _sortFilter, _banner, _sidebar, _placesBar, _gallery});
}

} // namespace quilra
