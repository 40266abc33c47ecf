// The application shell with each page selected: the rail on a desktop-wide window, the
// bottom bar and "Open folder" on a narrow one; the library with the brief notice of
// settings that can't be read or saved. Over a folder of photos: the viewer over the
// whole window (rail, bar and "Open folder" hidden), and the keyboard's focus ring on the
// grid's current tile, one Shift+Tab back on the last row of the sidebar, and on the tile
// Tab brings the focus back to after the grid was scrolled down.
#include "screen_states.h"

#include "app/app_shell.h"
#include "app/navigation_bar.h"
#include "app/navigation_rail.h"
#include "app/page_view.h"
#include "data/settings_store.h"
#include "features/library/library_controller.h"
#include "features/workspace/workspace_controller.h"
#include "platform/async/detach.h"
#include "widgets/notice_host.h"

#include "features/library/fullscreen_viewer.h"
#include "features/library/gallery_grid.h"
#include "features/library/viewable_image.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace quilra::screens {
namespace {

// The shell on real controllers started as the application starts them; they live as long as
// the widget.
enum class Scene { page, viewer, focusTile, focusSidebar, focusScrolledTile };

// Writes count 900x600 JPEGs, from DSC_2100 on, into Pictures/roll and returns that folder. The
// hill's x wraps through (i*97)%600, so i=7 gives 679%600=79, placing it at x=279 with hue
// (200+203)%360=43.
QString writeRoll(const QString& home, int count = 8)
{
    const QString dir = QDir(home).filePath(QStringLiteral("Pictures/roll"));
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QImage image(900, 600, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, 600);
        sky.setColorAt(0, QColor::fromHsv((200 + i * 29) % 360, 110, 160));
        sky.setColorAt(1, QColor(235, 180, 120));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(36, 44, 40));
        p.drawEllipse(QPointF(200 + (i * 97) % 600, 700), 520, 260);
        p.end();
        image.save(QDir(dir).filePath(QStringLiteral("DSC_%1.jpg").arg(2100 + i)), "JPG", 85);
    }
    return dir;
}

class ShellState : public QWidget {
public:
    // page indexes the names array in _start, with 0 Library, 1 Editor and 2 Shutter. roll is
    // opened only when scene isn't page, and problem is used only by the notice states.
    ShellState(int page, Scene scene = Scene::page, QString roll = {},
               std::optional<SettingsProblem> problem = std::nullopt)
        : _page(page), _scene(scene), _roll(std::move(roll)), _problem(std::move(problem))
    {
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        detach(_start(), "starting the shell state");
    }
    // The shell refers to both controllers, so it's deleted first; then the library and the
    // workspace go, in the reverse of their creation.
    ~ShellState() override
    {
        delete _shell;
        _library.reset();
        _workspace.reset();
    }

    // False until _start has made the shell, and while the narrow layout's page view is still
    // moving.
    bool settled() const
    {
        if (!_shell)
            return false;
        if (auto* view = _shell->findChild<PageView*>(QStringLiteral("phoneBody")); view && view->isMoving())
            return false;
        // Roll scenes wait for _acted, which is set only after their key presses were sent.
        if (_scene != Scene::page && !_acted)
            return false;
        if (_scene == Scene::viewer) {
            // The viewer counts as still once it has no graphics effect left, no EXIF load running
            // and an image past pending.
            auto* viewer = _shell->findChild<LibraryFullscreenViewer*>();
            return viewer && !viewer->graphicsEffect() && !viewer->exifLoading()
                   && viewer->currentImage()->state() != ViewableImage::State::pending;
        }
        // Other scenes need the selected tab to match the requested page, and for the notice
        // states the notice must have been shown.
        return _shell->tab() == _page && (!_problem || _noticeShown);
    }

private:
    QCoro::Task<> _start()
    {
        // Every co_await can outlive the widget, so self is checked after each one.
        QPointer<ShellState> self(this);
        SettingsStore settings = co_await SettingsStore::load();
        if (!self)
            co_return;
        _workspace = std::make_unique<WorkspaceController>(settings);
        co_await _workspace->initAssets();
        if (!self)
            co_return;
        _library = std::make_unique<LibraryController>(settings);
        co_await _library->init();
        if (!self)
            co_return;
        _shell = new AppShell(*_library, *_workspace, this);
        layout()->addWidget(_shell);
        _shell->show();
        // Lets the shell lay out at the window's size before isPhoneLayout chooses between bar and
        // rail.
        QCoreApplication::processEvents();
        // Chosen the way a user does: on the rail or on the bar.
        const char* names[] = {"Library", "Editor", "Shutter"};
        const QString prefix = _shell->isPhoneLayout() ? QStringLiteral("bar") : QStringLiteral("rail");
        // For example, page 1 on a narrow window looks for "barEditor"; if no such button is
        // found, nothing is clicked.
        if (auto* button = _shell->findChild<QAbstractButton*>(prefix + QString::fromLatin1(names[_page])))
            button->click();
        // As the application session shows a store's problem.
        if (_problem) {
            // _noticeShown is set only if a notice host is found, and settled() requires it for
            // the notice states.
            if (const QPointer<NoticeHost> notices = NoticeHost::of(this)) {
                notices->showNotice(settingsProblemNotice(*_problem));
                _noticeShown = true;
            }
        }
        // Plain page states end here with no roll opened.
        if (_scene == Scene::page)
            co_return;
        co_await _library->openPath(_roll, false);
        if (!self)
            co_return;
        QCoreApplication::processEvents();
        auto* grid = _shell->findChild<GalleryGrid*>(QStringLiteral("galleryGrid"));
        // Waits up to 2000 ms for the grid to show and take focus, since press() sends keys to the
        // focused widget. If that fails, _acted stays false and the state never settles.
        if (!grid || !waitUntil([&] { return grid->isVisible() && grid->hasFocus(); }, 2000) || !self)
            co_return;
        // Driven by the keyboard, as a user does.
        press(Qt::Key_Right);
        // After Right, viewer opens the tile with Return, and focusSidebar moves one Shift+Tab
        // back out of the grid.
        if (_scene == Scene::viewer)
            press(Qt::Key_Return);
        else if (_scene == Scene::focusSidebar)
            press(Qt::Key_Backtab, Qt::ShiftModifier);
        // With 60 photos the grid scrolls. Focus leaves with Shift+Tab, the grid is scrolled to
        // half its maximum, and Tab brings focus back, so the capture shows where focus returns
        // after scrolling.
        if (_scene == Scene::focusScrolledTile) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
            press(Qt::Key_Tab);
        }
        _acted = true;
    }

    // Sends a press and then a release to the window's focus widget, as a key arrives. Shift+Tab
    // reaches widgets as Key_Backtab with the Shift modifier, which is why callers pass that pair.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QApplication::setActiveWindow(window());
        QWidget* target = window()->focusWidget();
        // With no focus widget, the key is dropped.
        if (!target)
            return;
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
    }

    int _page;
    Scene _scene;
    QString _roll;
    bool _acted = false;
    std::optional<SettingsProblem> _problem;
    bool _noticeShown = false;
    std::unique_ptr<WorkspaceController> _workspace;
    std::unique_ptr<LibraryController> _library;
    AppShell* _shell = nullptr;
};

// The context is unused, since these states write nothing into the home folder.
ScreenState shellState(const char* name, int page)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(700, 900)},
            [page](const StateContext&) -> std::unique_ptr<QWidget> { return std::make_unique<ShellState>(page); },
            [](QWidget* w) { return static_cast<ShellState*>(w)->settled(); },
            600};
}

// Always page 0, the library, with the given problem shown as a notice.
ScreenState settingsNoticeState(const char* name, SettingsProblem problem)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(700, 900)},
            [problem](const StateContext&) -> std::unique_ptr<QWidget> {
                return std::make_unique<ShellState>(0, Scene::page, QString(), problem);
            },
            [](QWidget* w) { return static_cast<ShellState*>(w)->settled(); },
            600};
}

// writeRoll runs in the creator, so the photos exist before the shell starts and opens them.
ScreenState rollState(const char* name, Scene scene, int photos = 8)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(700, 900)},
            [scene, photos](const StateContext& ctx) -> std::unique_ptr<QWidget> {
                return std::make_unique<ShellState>(0, scene, writeRoll(ctx.home, photos));
            },
            [](QWidget* w) { return static_cast<ShellState*>(w)->settled(); },
            1500};
}

// A fixed path that appears only inside the notice messages and is never opened.
const QString userFile = QStringLiteral("/home/ana/.config/Quilra/Quilra ZQ Studio.ini");

// && stops at the first registerState that returns false, which leaves the later states
// unregistered.
const bool registered = registerState(shellState("shell-library", 0)) && registerState(shellState("shell-editor", 1))
    && registerState(shellState("shell-shutter", 2)) && registerState(rollState("shell-viewer", Scene::viewer))
    && registerState(rollState("shell-focus-tile", Scene::focusTile))
    && registerState(rollState("shell-focus-sidebar", Scene::focusSidebar))
    && registerState(rollState("shell-focus-scrolled-tile", Scene::focusScrolledTile, 60))
    && registerState(settingsNoticeState(
        "shell-settings-unreadable",
        {SettingsProblem::Kind::read, QStringLiteral("the settings file %1 is a folder").arg(userFile)}))
    && registerState(settingsNoticeState(
        "shell-settings-unsaved",
        {SettingsProblem::Kind::write, QStringLiteral("the settings file %1 could not be written").arg(userFile)}));

} // namespace
} // namespace quilra::screens
