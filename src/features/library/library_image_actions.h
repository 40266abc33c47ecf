#pragma once

#include "domain/library_models.h"
#include "features/library/image_menu.h"
#include "features/library/library_screen.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quilra {

class LibraryController;
class LibraryFullscreenViewer;

// What the library does with one photo: the fullscreen viewer over the visible photos, the
// photo's menu and its actions, the "Edit with" dialog, and opening the photo in other
// applications, whose failures become the notice "Could not open: <error>".
class LibraryImageActions : public QObject {
    Q_OBJECT
public:
    // Called with the path of the photo on screen when the viewer closes.
    using OnViewerClosed = std::function<void(const QString& path)>;

    LibraryImageActions(LibraryController& controller, LibraryScreen::OpenInEditor onOpenInEditor, QWidget* page,
                        OnViewerClosed onViewerClosed = {});

    // Over `visible` as it is now; nothing when the photo is no longer among them.
    void openFullscreen(const GalleryEntry& entry);
    void showImageMenu(const GalleryEntry& entry, QPoint globalPos, bool fromFullscreen = false);

    // The viewer on screen, if any.
    LibraryFullscreenViewer* viewer() const;

    // The menu's choice carried out (as if chosen in the menu).
    void carryOut(ImageMenuAction action, const GalleryEntry& entry, bool fromFullscreen,
                  const std::optional<QString>& lastApp);

private:
    void _pickOpenWith(const QString& path);
    QCoro::Task<> _openWithChosen(QString path, QString application);
    // Runs an external action; a failure shows the notice while the page is still there.
    QCoro::Task<> _openExternal(std::function<QCoro::Task<>()> action);
    QCoro::Task<> _showEditWith(QString path);
    void _closeViewer();

    LibraryController& _controller;
    LibraryScreen::OpenInEditor _onOpenInEditor;
    OnViewerClosed _onViewerClosed;
    QPointer<QWidget> _page;
    QPointer<LibraryFullscreenViewer> _viewer;
};

} // namespace quilra
