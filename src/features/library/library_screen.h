#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace quilra {

class ErrorBanner;
class GalleryPane;
class GallerySortFilterBar;
class LibraryChrome;
class LibraryController;
class LibraryImageActions;
class PlacesBar;
class PlacesSidebar;

// The Library page: the top bar, the sort and filter bar while a folder is open, the error
// banner, and the body: the places sidebar beside the gallery, or on a compact window the
// places bar above it.
class LibraryScreen : public QWidget {
    Q_OBJECT

public:
    // Called with the photo's path from a photo's edit action, with none from the
    // "Open in Editor" button.
    using OpenInEditor = std::function<void(std::optional<QString> preferPath)>;

    // Compact body below this window width (phone-sized windows are compact too).
    static constexpr int compactBelow = 900;

    LibraryScreen(LibraryController& controller, OpenInEditor onOpenInEditor, QWidget* parent = nullptr);

    bool isPhoneLayout() const { return _phone; }
    bool isCompactLayout() const { return _compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void sync();

private:
    void _applyLayout();
    // Tab goes top bar, sort and filter bar, banner, places, gallery.
    void _orderTabs();

    LibraryController& _controller;
    OpenInEditor _onOpenInEditor;
    bool _phone = false;
    bool _compact = false;
    bool _laidOut = false;
    bool _compactWidth = false;
    bool _narrow = false;

    LibraryImageActions* _actions;
    LibraryChrome* _chrome;
    GallerySortFilterBar* _sortFilter;
    QWidget* _sortFilterRule;
    ErrorBanner* _banner;
    QBoxLayout* _body;
    PlacesSidebar* _sidebar;
    PlacesBar* _placesBar;
    QWidget* _verticalRule;
    QWidget* _horizontalRule;
    GalleryPane* _gallery;
};

} // namespace quilra
