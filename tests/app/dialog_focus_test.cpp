// The keyboard after each dialog of the program closes, by its key and by its button: the
// focus is on a control of the current page that the user sees and can use, and Tab moves it.

#include "shell_roll_fixture.h"

#include "features/workspace/mark_export_test_support.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_tools.h"
#include "platform/desktop/standard_dirs.h"
#include "support/override_scope.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <functional>

namespace quilra::test {
namespace {

const QSize desktopSize(1366, 860);

// What a desktop's window manager does and the offscreen platform leaves undone: as a dialog
// window hides, the window under it is activated.
class WindowManagerStandIn : public QObject {
public:
    explicit WindowManagerStandIn(QWidget* main) : _main(main) { qApp->installEventFilter(this); }
    ~WindowManagerStandIn() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide && w && w->isWindow() && w != _main && !(w->windowType() == Qt::Popup)
            && !(w->windowType() == Qt::ToolTip) && _main)
            _main->activateWindow();
        return false;
    }

private:
    QPointer<QWidget> _main;
};

class DialogFocusTest : public ShellRollTest {
protected:
    DialogFocusTest() { seedLogos(dir, {QStringLiteral("a")}); }

    void SetUp() override
    {
        ShellRollTest::SetUp();
        // The file dialog keeps its history in the user's QtProject settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    }
    void TearDown() override
    {
        wm.reset();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        ShellRollTest::TearDown();
    }

    AppShell& start()
    {
        AppShell& s = openRoll(desktopSize);
        wm = std::make_unique<WindowManagerStandIn>(&s);
        EXPECT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
        return s;
    }

    // A dialog history as a returning user has it.
    void writeDialogHistory()
    {
        const QString home = QDir::homePath();
        QSettings qt(config.file(QStringLiteral("QtProject.conf")), QSettings::IniFormat);
        qt.beginGroup(QStringLiteral("FileDialog"));
        qt.setValue(QStringLiteral("history"),
                    QStringList{QUrl::fromLocalFile(home).toString(), QUrl::fromLocalFile(photos.path()).toString()});
        qt.setValue(QStringLiteral("lastVisited"), QUrl::fromLocalFile(photos.path()).toString());
    }

    static QString nameOf(const QWidget* w)
    {
        if (!w)
            return QStringLiteral("(nothing)");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    // Keys go where the keyboard sends them: to the window that has it.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr) << "no window takes the keyboard";
        QTest::keyClick(window, Qt::Key(k), modifiers);
    }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            QWindow* window = QGuiApplication::focusWindow();
            ASSERT_NE(window, nullptr);
            QTest::sendKeyEvent(QTest::KeyAction::Click, window, Qt::Key_unknown, c.toLatin1(), Qt::NoModifier);
        }
    }

    QWidget* named(const QString& name) const { return shell->findChild<QWidget*>(name); }

    // The control that has the focus is shown, enabled and on the current page (or in `area`),
    // or, when that is allowed, on the shell's own controls (the rail).
    ::testing::AssertionResult focusIsUsable(QWidget* area = nullptr, bool navigationToo = false) const
    {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return ::testing::AssertionFailure() << "nothing has the focus";
        const std::string name = nameOf(focused).toStdString();
        if (!focused->isVisible())
            return ::testing::AssertionFailure() << name << " is hidden";
        if (!focused->isEnabled())
            return ::testing::AssertionFailure() << name << " is disabled";
        if (focused->window() != shell.get())
            return ::testing::AssertionFailure() << name << " is in another window";
        QWidget* in = area ? area : shell->page(shell->tab());
        bool onAPage = false;
        for (int i = 0; i < 3; ++i)
            onAPage = onAPage || shell->page(i)->isAncestorOf(focused);
        if (in != focused && !in->isAncestorOf(focused) && !(navigationToo && !onAPage))
            return ::testing::AssertionFailure() << name << " is not on " << nameOf(in).toStdString();
        return ::testing::AssertionSuccess();
    }

    // The focus is usable, and a Tab takes it to another usable control (the page's next one,
    // or the rail after its last).
    void expectKeyboardWorks(QWidget* area = nullptr)
    {
        ASSERT_TRUE(runUntil([&] { return focusIsUsable(area); }, std::chrono::milliseconds(2000)))
            << focusIsUsable(area).message();
        QWidget* before = QApplication::focusWidget();
        key(Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), before) << "Tab left the focus on " << nameOf(before).toStdString();
        EXPECT_TRUE(focusIsUsable(area, true));
    }

    QDialog* waitForDialog(const char* className = "QDialog")
    {
        QDialog* dialog = nullptr;
        EXPECT_TRUE(runUntil([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->inherits(className) && dialog->isVisible();
        })) << className;
        return dialog;
    }

    void waitForDialogGone()
    {
        EXPECT_TRUE(runUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
    }

    // Types `path` into the file dialog's name field until its completion list is open, then
    // accepts with Return.
    void acceptByReturnWithCompletions(QFileDialog* dialog, const QString& path)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(runUntil([&] { return name->hasFocus(); }));
        type(path);
        ASSERT_TRUE(runUntil([&] { return name->completer() && name->completer()->popup()->isVisible(); },
                             std::chrono::milliseconds(5000)))
            << "the completion list never opened";
        key(Qt::Key_Return);
    }

    std::unique_ptr<WindowManagerStandIn> wm;
    TempDir config;
    TempDir dir;
    FixedStandardDirs dirs{dir.file(QStringLiteral("support")), dir.path(), dir.path()};
    OverrideScope<const StandardDirs*> installedDirs{&StandardDirs::setOverride, &dirs};
};

TEST_F(DialogFocusTest, TheFolderDialogAcceptedByReturnLeavesTheKeyboardWorking)
{
    const struct {
        const char* opener;
        bool history;
    } cases[] = {
        {"libraryOpenFolderButton", false},
        {"libraryOpenFolderButton", true},
        {"exportChooseFolder", false},
        {"exportChooseFolder", true},
    };
    start();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.opener) + (c.history ? ", with a dialog history" : ", without a history"));
        if (c.history)
            writeDialogHistory();
        else
            QFile::remove(config.file(QStringLiteral("QtProject.conf")));
        const QString folder = photos.mkdir(QStringLiteral("chosen%1").arg(++n));
        photo(QStringLiteral("chosen%1/x.jpg").arg(n));
        photo(QStringLiteral("chosen%1/y.jpg").arg(n));
        const bool inLibrary = QString::fromLatin1(c.opener).startsWith(QStringLiteral("library"));
        if (inLibrary) {
            AppShellProbe::goTo(*shell, AppShell::LibraryPage);
        } else {
            AppShellProbe::goTo(*shell, AppShell::EditorPage);
            auto* editor = shell->findChild<WorkspaceScreen*>();
            if (editor->viewState().selectedTool != exportToolId)
                editor->selectTool(exportToolId);
        }
        QWidget* opener = nullptr;
        ASSERT_TRUE(runUntil([&] { return (opener = named(QString::fromLatin1(c.opener))) && opener->isVisible(); }));
        opener->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        auto* dialog = qobject_cast<QFileDialog*>(waitForDialog("QFileDialog"));
        ASSERT_NE(dialog, nullptr);
        acceptByReturnWithCompletions(dialog, folder);
        waitForDialogGone();
        if (inLibrary) {
            ASSERT_TRUE(runUntil([&] { return library->currentPath() == folder && grid()->entries().size() == 2; }));
            // The keyboard is back in the photos, on the tile that is current.
            ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }, std::chrono::milliseconds(2000)))
                << "focus on " << nameOf(QApplication::focusWidget()).toStdString();
            EXPECT_EQ(grid()->focusedIndex(), 0);
        } else {
            ASSERT_TRUE(runUntil([&] { return workspace->destinationDir() == folder; }));
        }
        expectKeyboardWorks();
    }
}

} // namespace
} // namespace quilra::test
