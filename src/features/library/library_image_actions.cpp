/*
 * Carries out what the library does with one photo, working through the controller. openFullscreen
 * copies the controller's visible list into a viewer, whose edit and menu callbacks come back
 * through a guarded pointer; showImageMenu sends the chosen action to carryOut. External openings
 * run through _openExternal inside the controller's run, so their failures appear as a notice on
 * the page. The "Edit with" dialog stores the chosen application name before opening the photo
 * with it. Only one viewer is held at a time, and _closeViewer tears it down and reports the last
 * photo viewed.
 */
#include "features/library/library_image_actions.h"

#include "features/library/unreadable_name.h"

#include "data/open_with.h"
#include "features/library/edit_with_dialog.h"
#include "features/library/fullscreen_viewer.h"
#include "features/library/library_controller.h"
#include "platform/failure_text.h"
#include "widgets/notice_host.h"

#include <vector>

namespace quilra {

LibraryImageActions::LibraryImageActions(LibraryController& controller, LibraryScreen::OpenInEditor onOpenInEditor,
                                         QWidget* page, OnViewerClosed onViewerClosed)
    : QObject(page), _controller(controller), _onOpenInEditor(std::move(onOpenInEditor)),
      _onViewerClosed(std::move(onViewerClosed)), _page(page)
{
}

LibraryFullscreenViewer* LibraryImageActions::viewer() const
{
    return _viewer;
}

void LibraryImageActions::openFullscreen(const GalleryEntry& entry)
{
    if (!_page)
        return;
    const QList<GalleryEntry>& visible = _controller.visible();
    const auto it = std::find_if(visible.begin(), visible.end(), [&](const GalleryEntry& e) { return e.path == entry.path; });
    if (it == visible.end())
        return;
    // The viewer keeps the list of this moment; later changes of `visible` do not reach it.
    std::vector<GalleryEntry> entries(visible.begin(), visible.end());
    // The start index is the photo's position in the copied list; the third visible photo, for
    // example, opens at index 2.
    const int index = int(it - visible.begin());
    // The viewer's callbacks may fire after this object is gone; the guarded pointer turns them
    // into no-ops then.
    QPointer<LibraryImageActions> self(this);
    auto onEdit = [self, entries](const QString& path) {
        if (!self)
            return;
        self->_closeViewer();
        // The edited photo is looked up in the viewer's own copy, because the photo on screen may
        // no longer be in the controller's list; selectOnly then gets that entry.
        const auto hit = std::find_if(entries.begin(), entries.end(), [&](const GalleryEntry& e) { return e.path == path; });
        if (hit != entries.end())
            self->_controller.selectOnly(*hit);
        if (self->_onOpenInEditor)
            self->_onOpenInEditor(path);
    };
    auto onMenu = [self](const GalleryEntry& e, QPoint globalPos) {
        if (self)
            self->showImageMenu(e, globalPos, true);
    };
    // Any viewer already open is closed first, and reports its path, so the new one replaces it.
    _closeViewer();
    _viewer = LibraryFullscreenViewer::showOver(_page, std::move(entries), index, std::move(onEdit), std::move(onMenu));
    // A close request from the viewer goes through _closeViewer, so the path callback and the
    // focus change follow.
    connect(_viewer, &LibraryFullscreenViewer::closeRequested, this, &LibraryImageActions::_closeViewer);
}

void LibraryImageActions::_closeViewer()
{
    if (!_viewer)
        return;
    LibraryFullscreenViewer* viewer = _viewer;
    // _viewer is cleared before the callback runs, so code reached from onViewerClosed sees no
    // viewer and a second close does nothing.
    _viewer = nullptr;
    // The path is read before hiding, because the callback needs the photo that was last on
    // screen.
    const QString viewed = viewer->currentPath();
    viewer->hide();
    viewer->deleteLater();
    // Without a callback, focus goes back to the page instead.
    if (_onViewerClosed)
        _onViewerClosed(viewed);
    else if (_page)
        _page->setFocus(Qt::OtherFocusReason);
}

void LibraryImageActions::showImageMenu(const GalleryEntry& entry, QPoint globalPos, bool fromFullscreen)
{
    // A menu opened from the viewer appears over the viewer while it exists, and otherwise over
    // the page.
    QWidget* context = fromFullscreen && _viewer ? static_cast<QWidget*>(_viewer) : _page.data();
    if (!context || entry.kind != GalleryEntryKind::image)
        return;
    ImageMenuRequest request;
    request.name = entry.name;
    request.fromFullscreen = fromFullscreen;
    // Read once, as the menu opens; a name saved while it is open shows the next time.
    request.lastApp = _controller.lastOpenWithApp();
    request.unreadableName = hasUnreadableName(entry.path);
    QPointer<LibraryImageActions> self(this);
    ImageMenu::show(context, globalPos, request,
                    [self, entry, fromFullscreen, lastApp = request.lastApp](std::optional<ImageMenuAction> choice) {
                        if (self && choice && self->_page)
                            self->carryOut(*choice, entry, fromFullscreen, lastApp);
                    });
}

void LibraryImageActions::carryOut(ImageMenuAction action, const GalleryEntry& entry, bool fromFullscreen,
                                   const std::optional<QString>& lastApp)
{
    const QString path = entry.path;
    switch (action) {
    case ImageMenuAction::view:
        // View from inside the viewer does nothing, since the photo is already shown.
        if (!fromFullscreen)
            openFullscreen(entry);
        break;
    case ImageMenuAction::edit:
        if (fromFullscreen)
            _closeViewer();
        _controller.selectOnly(entry);
        if (_onOpenInEditor)
            _onOpenInEditor(path);
        break;
    case ImageMenuAction::openDefault:
        _controller.run(_openExternal([path] { return OpenWith::openDefault(path); }), "Could not open");
        break;
    case ImageMenuAction::openLast:
        // A missing or empty application name opens nothing.
        if (lastApp && !lastApp->isEmpty()) {
            const QString app = *lastApp;
            _controller.run(_openExternal([path, app] { return OpenWith::openWithApp(path, app); }), "Could not open");
        }
        break;
    case ImageMenuAction::openWith:
        _pickOpenWith(path);
        break;
    case ImageMenuAction::reveal:
        _controller.run(_openExternal([path] { return OpenWith::revealInFileManager(path); }), "Could not open");
        break;
    }
}

QCoro::Task<> LibraryImageActions::_openExternal(std::function<QCoro::Task<>()> action)
{
    QPointer<QWidget> page = _page;
    // The page and its notice host are held by guarded pointers taken before the await, since
    // either may be destroyed while the action runs.
    QPointer<NoticeHost> notices = page ? NoticeHost::of(page) : nullptr;
    // The error is caught here, so the task handed to run() finishes normally and the notice is
    // the only report of a failed opening.
    try {
        co_await action();
    } catch (...) {
        const QString error = failureText(std::current_exception());
        // A page that is gone shows nothing.
        if (page && notices)
            notices->showNotice(QStringLiteral("Could not open: ") + error);
    }
}

void LibraryImageActions::_pickOpenWith(const QString& path)
{
    _controller.run(_showEditWith(path), "Could not open");
}

QCoro::Task<> LibraryImageActions::_showEditWith(QString path)
{
    if (!_page)
        co_return;
    // The dialog opens at once; the chips of the installed applications follow.
    const QString prefill = _controller.lastOpenWithApp().value_or(QString());
    // The dialog starts with no choices and with the last application's name prefilled.
    QPointer<EditWithDialog> dialog = EditWithDialog::show(_page->window(), {}, prefill);
    // The connection is tied to this object, so a choice made after it is gone runs nothing.
    connect(dialog, &EditWithDialog::chosen, this, [this, path](const std::optional<QString>& application) {
        // A cancelled or blank choice does nothing.
        if (!application || application->isEmpty())
            return;
        _controller.run(_openWithChosen(path, *application), "Could not open");
    });
    QList<InstalledApplication> installed;
    try {
        installed = co_await OpenWith::applicationsForFile(path);
    } catch (...) {
        // Without the list the name can still be typed.
    }
    // The dialog may be closed during the await, so its guarded pointer is checked first.
    if (dialog)
        dialog->setChoices(editWithChoices(installed));
}

QCoro::Task<> LibraryImageActions::_openWithChosen(QString path, QString application)
{
    QPointer<LibraryImageActions> self(this);
    // The name is stored before opening, so it is remembered even when the opening fails; a failed
    // save ends in run() and nothing is opened.
    co_await _controller.setLastOpenWithApp(application);
    // This object or the page may be gone once the save completes.
    if (!self || !self->_page)
        co_return;
    co_await _openExternal([path, application] { return OpenWith::openWithApp(path, application); });
}

} // namespace quilra
