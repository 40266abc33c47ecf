#pragma once

#include "features/library/gallery_view.h"

#include "features/library/horizontal_scroll_row.h"

#include <QList>

class QMenu;
class QPushButton;

namespace quilra {

class CompactCheckRow;
class LibraryController;
class Spinner;
class ToolbarMenuLabel;

// The 40-high row above the gallery: the "Type: …" and "Sort: …" menus, a small spinner
// while the EXIF pass reads, and "Reset" while the filter or the order is not the default.
class GallerySortFilterBar : public HorizontalScrollRow {
    Q_OBJECT

public:
    static constexpr int barHeight = 40;

    explicit GallerySortFilterBar(LibraryController& controller, QWidget* parent = nullptr);

    // Updates labels, the open menu's checks, the spinner and "Reset" from the controller.
    void sync();

    QMenu* typeMenu() const { return _typeMenu; }
    QMenu* sortMenu() const { return _sortMenu; }
    // The rows of each menu, in their order.
    const QList<CompactCheckRow*>& typeRows() const { return _typeRows; }
    const QList<CompactCheckRow*>& sortRows() const { return _sortRows; }

private:
    void _syncTypeMenu();
    void _syncSortMenu();
    void _popup(QMenu* menu, QWidget* below);
    CompactCheckRow* _addRow(QMenu* menu, const QString& text, const QString& objectName);

    LibraryController& _controller;
    ToolbarMenuLabel* _type;
    ToolbarMenuLabel* _sort;
    Spinner* _spinner;
    QPushButton* _reset;
    QMenu* _typeMenu;
    QMenu* _sortMenu;
    QList<GalleryFileFilter> _typeFilters;
    QList<CompactCheckRow*> _typeRows;
    QList<CompactCheckRow*> _sortRows;
};

} // namespace quilra
