#include "features/library/gallery_pane.h"

#include "features/library/library_controller.h"

namespace quilra {

GalleryPane::GalleryPane(LibraryController& controller, OnView onView, OnMenu onMenu, QWidget* parent)
    : QWidget(parent), _controller(controller), _onView(std::move(onView)), _onMenu(std::move(onMenu))
{
    setObjectName(QStringLiteral("galleryPane"));
}

} // namespace quilra
