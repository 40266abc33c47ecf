// The application shell with each page selected: the rail on a desktop-wide window, the
// bottom bar and "Open folder" on a narrow one; and the library with the brief notice of
// settings that can't be read or saved.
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
    explicit ShellState(int page, std::optional<SettingsProblem> problem = std::nullopt)
        : _page(page), _problem(std::move(problem))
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
        return _shell->tab() == _page && (!_problem || _noticeShown);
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
        // As the application session shows a store's problem.
        if (_problem) {
            if (const QPointer<NoticeHost> notices = NoticeHost::of(this)) {
                notices->showNotice(settingsProblemNotice(*_problem));
                _noticeShown = true;
            }
        }
    }

    int _page;
    std::optional<SettingsProblem> _problem;
    bool _noticeShown = false;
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

ScreenState settingsNoticeState(const char* name, SettingsProblem problem)
{
    return {QString::fromLatin1(name),
            {QSize(1366, 860), QSize(700, 900)},
            [problem](const StateContext&) -> std::unique_ptr<QWidget> {
                return std::make_unique<ShellState>(0, problem);
            },
            [](QWidget* w) { return static_cast<ShellState*>(w)->settled(); },
            600};
}

const QString userFile = QStringLiteral("/home/ana/.config/Quilra/Quilra ZQ Studio.ini");

const bool registered =
    registerState(shellState("shell-library", 0)) && registerState(shellState("shell-editor", 1)) &&
    registerState(shellState("shell-shutter", 2)) &&
    registerState(settingsNoticeState(
        "shell-settings-unreadable",
        {SettingsProblem::Kind::read, QStringLiteral("the settings file %1 is a folder").arg(userFile)})) &&
    registerState(settingsNoticeState(
        "shell-settings-unsaved",
        {SettingsProblem::Kind::write, QStringLiteral("the settings file %1 could not be written").arg(userFile)}));

} // namespace
} // namespace quilra::screens
