#include "features/library/library_image_actions.h"

#include "features/library/library_controller.h"

namespace quilra {

LibraryImageActions::LibraryImageActions(LibraryController& controller, LibraryScreen::OpenInEditor onOpenInEditor,
                                         QWidget* page)
    : QObject(page), _controller(controller), _onOpenInEditor(std::move(onOpenInEditor)), _page(page)
{
}

void LibraryImageActions::openFullscreen(const GalleryEntry&) {}

void LibraryImageActions::showImageMenu(const GalleryEntry&, QPoint, bool) {}

} // namespace quilra
