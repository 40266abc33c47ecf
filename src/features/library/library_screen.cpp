#include "features/library/library_screen.h"

#include "features/library/library_controller.h"

namespace quilra {

LibraryScreen::LibraryScreen(LibraryController& controller, OpenInEditor onOpenInEditor, QWidget* parent)
    : QWidget(parent), _controller(controller), _onOpenInEditor(std::move(onOpenInEditor))
{
    setObjectName(QStringLiteral("libraryScreen"));
}

} // namespace quilra
