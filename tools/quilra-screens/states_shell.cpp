// The application shell with each page selected: the rail on a desktop-wide window, the
// bottom bar and "Open folder" on a narrow one.
#include "screen_states.h"

#include "app/app_shell.h"
#include "app/navigation_bar.h"
#include "app/navigation_rail.h"
#include "app/page_view.h"
#include "data/settings_store.h"
#include "features/library/library_controller.h"
#include "features/workspace/workspace_controller.h"
#include "platform/async/detach.h"

#include <QAbstractButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace quilra::screens {
namespace {

// The shell on real controllers started as the application starts them; they live as long as
// the widget.
class ShellState : public QWidget {
public:
    explicit ShellState(int page) : _page(page)
    {
        setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        detach(_start(), "starting the shell state");
    }
    ~ShellState() override
    {
        delete _shell;
        _library.reset();
        _workspace.reset();
    }

    bool settled() const
    {
        if (!_shell)
            return false;
        if (auto* view = _shell->findChild<PageView*>(QStringLiteral("phoneBody")); view && view->isMoving())
            return false;
        return _shell->tab() == _page;
    }

private:
    QCoro::Task<> _start()
    {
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
        QCoreApplication::processEvents();
        // Chosen the way a user does: on the rail or on the bar.
        const char* names[] = {"Library", "Editor", "Shutter"};
        const QString prefix = _shell->isPhoneLayout() ? QStringLiteral("bar") : QStringLiteral("rail");
        if (auto* button = _shell->findChild<QAbstractButton*>(prefix + QString::fromLatin1(names[_page])))
            button->click();
    }

    int _page;
    std::unique_ptr<WorkspaceController> _workspace;
    std::unique_ptr<LibraryController> _library;
    AppShell* _shell = nullptr;
};

ScreenState shellState(const char* name, int page)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(700, 900)},
            [page](const StateContext&) -> std::unique_ptr<QWidget> { return std::make_unique<ShellState>(page); },
            [](QWidget* w) { return static_cast<ShellState*>(w)->settled(); },
            600};
}

const bool registered = registerState(shellState("shell-library", 0)) && registerState(shellState("shell-editor", 1))
                        && registerState(shellState("shell-shutter", 2));

} // namespace
} // namespace quilra::screens
