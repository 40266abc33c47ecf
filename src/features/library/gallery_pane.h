#pragma once

#include "domain/library_models.h"

#include <QPoint>
#include <QWidget>

#include <functional>

namespace quilra {

class LibraryController;

// The gallery area of the library page: spinners, empty states and the grid of tiles.
class GalleryPane : public QWidget {
    Q_OBJECT

public:
    using OnView = std::function<void(const GalleryEntry&)>;
    using OnMenu = std::function<void(const GalleryEntry&, QPoint globalPos)>;

    GalleryPane(LibraryController& controller, OnView onView, OnMenu onMenu, QWidget* parent = nullptr);

private:
    [[maybe_unused]] LibraryController& _controller;
    [[maybe_unused]] OnView _onView;
    [[maybe_unused]] OnMenu _onMenu;
};

} // namespace quilra
