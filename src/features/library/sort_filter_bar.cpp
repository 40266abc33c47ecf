/*
 * Runs the bar of "Type" and "Sort" menu labels, a spinner and a "Reset" button, all following the
 * controller's file filter, sort mode and EXIF reading state. The sort rows are built once in the
 * constructor from allGallerySortModes; the type rows are rebuilt by _syncTypeMenu only when the
 * controller's available filters change. Clicking a label first brings its menu's checks up to
 * date, then pops the menu up below the label. Choosing a row closes the menu and tells the
 * controller. sync refreshes the labels and any open menu, and the constructor calls it once.
 */
#include "features/library/sort_filter_bar.h"

#include "app/theme.h"
#include "features/library/compact_check_row.h"
#include "features/library/library_controller.h"
#include "features/library/toolbar_menu_label.h"
#include "widgets/icons.h"
#include "widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidgetAction>

namespace quilra {

namespace {

// A muted 18-pixel icon drawn at the parent's device pixel ratio, held at a fixed size so the
// layout does not stretch it.
QLabel* barIcon(const QString& name, const QString& objectName, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(objectName);
    icon->setPixmap(quilraIconPixmap(name, 18, ThemeRole::Muted, IconStyle::Outlined, parent->devicePixelRatioF()));
    icon->setFixedSize(18, 18);
    return icon;
}

QMenu* checkMenu(const QString& objectName, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(objectName);
    menu->setMinimumWidth(170);
    return menu;
}

} // namespace

GallerySortFilterBar::GallerySortFilterBar(LibraryController& controller, QWidget* parent)
    : HorizontalScrollRow(parent), _controller(controller)
{
    setObjectName(QStringLiteral("sortFilterBar"));
    setFixedHeight(barHeight);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(4);

    layout->addWidget(barIcon(QStringLiteral("filter_list"), QStringLiteral("typeIcon"), row));
    _type = new ToolbarMenuLabel(row);
    _type->setObjectName(QStringLiteral("typeMenuButton"));
    _type->setToolTip(QStringLiteral("Filter by file type"));
    layout->addWidget(_type);
    layout->addSpacing(8);
    layout->addWidget(barIcon(QStringLiteral("sort"), QStringLiteral("sortIcon"), row));
    _sort = new ToolbarMenuLabel(row);
    _sort->setObjectName(QStringLiteral("sortMenuButton"));
    _sort->setToolTip(QStringLiteral("Sort photos"));
    layout->addWidget(_sort);
    layout->addSpacing(4);
    _spinner = new Spinner(12, row);
    _spinner->setObjectName(QStringLiteral("exifSpinner"));
    _spinner->setFixedSize(12, 12);
    _spinner->hide();
    layout->addWidget(_spinner);
    _reset = new QPushButton(QStringLiteral("Reset"), row);
    _reset->setObjectName(QStringLiteral("resetSortFilterButton"));
    QuilraTheme::setStyleClass(_reset, QStringLiteral("text"));
    _reset->setCursor(Qt::PointingHandCursor);
    _reset->hide();
    layout->addWidget(_reset);
    layout->addStretch(1);
    setRow(row);

    // Both menus are parented to the bar itself rather than to the scrolled row.
    _typeMenu = checkMenu(QStringLiteral("typeMenu"), this);
    _sortMenu = checkMenu(QStringLiteral("sortMenu"), this);
    // Row i stands for allGallerySortModes()[i]; _syncSortMenu relies on this order.
    for (GallerySortMode mode : allGallerySortModes()) {
        CompactCheckRow* r = _addRow(_sortMenu, gallerySortModeMenuText(mode),
                                     QStringLiteral("sortRow_%1").arg(gallerySortModeLabel(mode)));
        // The mode is captured by value, so each row sets its own mode.
        connect(r, &CompactCheckRow::chosen, this, [this, mode] {
            _sortMenu->close();
            _controller.setSortMode(mode);
        });
        _sortRows.append(r);
    }

    connect(_type, &QAbstractButton::clicked, this, [this] {
        _syncTypeMenu();
        _popup(_typeMenu, _type);
    });
    connect(_sort, &QAbstractButton::clicked, this, [this] {
        _syncSortMenu();
        _popup(_sortMenu, _sort);
    });
    // Restores the same defaults, all files and name order, that sync compares against, so after
    // the controller applies them the button hides again.
    connect(_reset, &QPushButton::clicked, this, [this] {
        _controller.setFileFilter(GalleryFileFilter::all);
        _controller.setSortMode(GallerySortMode::name);
    });
    sync();
}

// The row is wrapped in a QWidgetAction owned by the menu, so QMenu::clear in _syncTypeMenu
// deletes old actions together with their rows.
CompactCheckRow* GallerySortFilterBar::_addRow(QMenu* menu, const QString& text, const QString& objectName)
{
    auto* action = new QWidgetAction(menu);
    auto* row = new CompactCheckRow(false, text);
    row->setObjectName(objectName);
    action->setDefaultWidget(row);
    menu->addAction(action);
    return row;
}

void GallerySortFilterBar::_popup(QMenu* menu, QWidget* below)
{
    // Opens at the label's bottom-left corner, mapped to global coordinates.
    menu->popup(below->mapToGlobal(QPoint(0, below->height())));
}

void GallerySortFilterBar::sync()
{
    _type->setText(QStringLiteral("Type: ") + galleryFileFilterLabel(_controller.fileFilter()));
    _sort->setText(QStringLiteral("Sort: ") + gallerySortModeLabel(_controller.sortMode()));
    // Makes the layout measure the labels again after their text changes width.
    _type->updateGeometry();
    _sort->updateGeometry();
    _spinner->setVisible(_controller.readingExif());
    _reset->setVisible(_controller.fileFilter() != GalleryFileFilter::all
                       || _controller.sortMode() != GallerySortMode::name);
    // A closed menu is brought up to date when its label is clicked, so only an open menu is
    // refreshed here.
    if (_typeMenu->isVisible())
        _syncTypeMenu();
    if (_sortMenu->isVisible())
        _syncSortMenu();
}

void GallerySortFilterBar::_syncTypeMenu()
{
    const QList<GalleryFileFilter> filters = _controller.availableFilters();
    // The menu is rebuilt only when the list differs; with the same filters, only the checks below
    // are updated.
    if (filters != _typeFilters) {
        _typeFilters = filters;
        // The row pointers are dropped before clear() deletes the rows they point to.
        _typeRows.clear();
        _typeMenu->clear();
        for (GalleryFileFilter filter : filters) {
            CompactCheckRow* r = _addRow(_typeMenu, galleryFileFilterLabel(filter),
                                         QStringLiteral("typeRow_%1").arg(galleryFileFilterLabel(filter)));
            connect(r, &CompactCheckRow::chosen, this, [this, filter] {
                _typeMenu->close();
                _controller.setFileFilter(filter);
            });
            _typeRows.append(r);
        }
        // An open menu is resized to fit the new number of rows.
        if (_typeMenu->isVisible())
            _typeMenu->adjustSize();
    }
    // _typeRows[i] stands for _typeFilters[i], since both were filled in one loop.
    for (qsizetype i = 0; i < _typeRows.size(); ++i)
        _typeRows[i]->setCurrent(_typeFilters[i] == _controller.fileFilter());
}

void GallerySortFilterBar::_syncSortMenu()
{
    const auto& modes = allGallerySortModes();
    for (qsizetype i = 0; i < _sortRows.size(); ++i)
        _sortRows[i]->setCurrent(modes[size_t(i)] == _controller.sortMode());
}

} // namespace quilra
