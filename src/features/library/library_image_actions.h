#pragma once

#include "domain/library_models.h"
#include "features/library/library_screen.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

namespace quilra {

class LibraryController;

// What the library does with one photo: the fullscreen viewer and the image menu.
class LibraryImageActions : public QObject {
    Q_OBJECT

public:
    LibraryImageActions(LibraryController& controller, LibraryScreen::OpenInEditor onOpenInEditor, QWidget* page);

    // Over the controller's visible photos.
    void openFullscreen(const GalleryEntry& entry);
    void showImageMenu(const GalleryEntry& entry, QPoint globalPos, bool fromFullscreen = false);

private:
    [[maybe_unused]] LibraryController& _controller;
    [[maybe_unused]] LibraryScreen::OpenInEditor _onOpenInEditor;
    [[maybe_unused]] QPointer<QWidget> _page;
};

} // namespace quilra
