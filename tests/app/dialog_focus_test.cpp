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
#include <QContextMenuEvent>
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

// What a desktop's window system does and the offscreen platform leaves undone: as the window
// that has the keyboard hides (a dialog, a menu, a completion list), the keyboard goes to the
// window under it: the dialog still open, else the main window.
class WindowManagerStandIn : public QObject {
public:
    explicit WindowManagerStandIn(QWidget* main) : _main(main) { qApp->installEventFilter(this); }
    ~WindowManagerStandIn() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Hide || !w || !w->isWindow() || w == _main || !_main
            || w->windowType() == Qt::ToolTip)
            return false;
        // A popup hands the keyboard back only when it had it.
        if (w->windowType() == Qt::Popup && QGuiApplication::focusWindow() != w->windowHandle())
            return false;
        QWidget* under = QApplication::activeModalWidget();
        (under && under != w && under->isVisible() ? under : _main.data())->activateWindow();
        return false;
    }

private:
    QPointer<QWidget> _main;
};

class DialogFocusTest : public ShellRollTest {
public:
    DialogFocusTest() { seedLogos(dir, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}); }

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

    // The focus is usable (on the page, or on the rail when `onRail`), and a Tab takes it to
    // another usable control (the page's next one, or the rail after its last).
    void expectKeyboardWorks(QWidget* area = nullptr, bool onRail = false)
    {
        ASSERT_TRUE(runUntil([&] { return focusIsUsable(area, onRail); }, std::chrono::milliseconds(2000)))
            << focusIsUsable(area, onRail).message();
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
            return dialog && dialog->inherits(className) && dialog->isVisible()
                && QGuiApplication::focusWindow() == dialog->windowHandle();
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

    // The menu key: X11 turns it into a context menu request to the focused control; the
    // offscreen platform sends only the key.
    void menuKey()
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, focused->rect().center(),
                                focused->mapToGlobal(focused->rect().center()));
        QCoreApplication::sendEvent(focused, &event);
    }

    // The visible popup menu, once it shows.
    QMenu* waitForMenu()
    {
        QMenu* menu = nullptr;
        // Keys typed go to it once it has the keyboard, as on a screen.
        EXPECT_TRUE(runUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && QGuiApplication::focusWindow() == menu->windowHandle();
        }));
        return menu;
    }

    void clickMenuItem(QMenu* menu, const QString& name)
    {
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    void click(const QString& name)
    {
        QWidget* w = nullptr;
        ASSERT_TRUE(runUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && (w = top->objectName() == name ? top : top->findChild<QWidget*>(name)))
                    return w->isVisible();
            }
            return false;
        })) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton);
    }

    // Puts the focus on `name` on the page `tab`, with the tool `tool` open in the editor.
    void focusOn(int tab, const QString& name, int tool = -1)
    {
        AppShellProbe::goTo(*shell, tab);
        // A page that shows puts the keyboard on its first control once it is laid out.
        spinFor(std::chrono::milliseconds(50));
        if (tool >= 0) {
            auto* editor = shell->findChild<WorkspaceScreen*>();
            if (editor->viewState().selectedTool != tool)
                editor->selectTool(tool);
        }
        QWidget* w = nullptr;
        ASSERT_TRUE(runUntil([&] { return (w = named(name)) && w->isVisible() && w->isEnabled(); }))
            << name.toStdString();
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(runUntil([&] { return w->hasFocus(); }));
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

// Every other dialog, menu and sheet, closed by its key and by its button.
TEST_F(DialogFocusTest, EveryDialogLeavesTheKeyboardWorkingWhenItCloses)
{
    using Step = std::function<void(DialogFocusTest&)>;
    const Step gridMenu = [](DialogFocusTest& t) {
        t.focusOn(AppShell::LibraryPage, QStringLiteral("galleryGrid"));
        t.menuKey();
        t.waitForMenu();
    };
    const Step editWith = [gridMenu](DialogFocusTest& t) {
        gridMenu(t);
        t.clickMenuItem(t.waitForMenu(), QStringLiteral("imageMenu_open_with"));
        t.waitForDialog("quilra::EditWithDialog");
    };
    const auto logoSheet = [](DialogFocusTest& t, const char* logo) {
        t.focusOn(AppShell::EditorPage, QStringLiteral("watermarkChip_") + QString::fromLatin1(logo), markToolId);
        t.menuKey();
        EXPECT_TRUE(runUntil([&] { return t.named(QStringLiteral("logoSheet")) != nullptr; }));
    };
    const Step rename = [logoSheet](DialogFocusTest& t) {
        logoSheet(t, "a");
        t.click(QStringLiteral("logoSheetRename"));
        t.waitForDialog("quilra::RenameLogoDialog");
    };
    const Step textColour = [](DialogFocusTest& t) {
        t.focusOn(AppShell::EditorPage, QStringLiteral("overlayTextColor"), captionToolId);
        t.key(Qt::Key_Space);
        t.waitForDialog();
    };
    const auto helpRow = [](DialogFocusTest& t, const char* row) {
        t.focusOn(AppShell::LibraryPage, QStringLiteral("helpButton"));
        t.key(Qt::Key_Space);
        t.click(QStringLiteral("supportRow_") + QString::fromLatin1(row));
        t.waitForDialog();
    };
    const Step byEscape = [](DialogFocusTest& t) { t.key(Qt::Key_Escape); };
    const Step byReturn = [](DialogFocusTest& t) { t.key(Qt::Key_Return); };
    auto byButton = [](const char* name) { return [name](DialogFocusTest& t) { t.click(QString::fromLatin1(name)); }; };
    const struct {
        const char* what;
        Step open;
        Step close;
        const char* focusIn; // the page's control that should hold the focus after, or null
    } cases[] = {
        {"image menu, Escape", gridMenu, byEscape, "galleryGrid"},
        {"image menu, View", gridMenu,
         [](DialogFocusTest& t) { t.clickMenuItem(t.waitForMenu(), QStringLiteral("imageMenu_view")); },
         "libraryFullscreenViewer"},
        {"Edit with, Escape", editWith, byEscape, "galleryGrid"},
        {"Edit with, Return", editWith, byReturn, "galleryGrid"},
        {"Edit with, Cancel", editWith, byButton("editWithCancel"), "galleryGrid"},
        {"Edit with, Open", editWith, byButton("editWithOpen"), "galleryGrid"},
        {"logo sheet, Escape", [logoSheet](DialogFocusTest& t) { logoSheet(t, "a"); }, byEscape, "watermarkChip_a"},
        {"rename, Escape", rename, byEscape, "watermarkChip_a"},
        {"rename, Return", rename, byReturn, "watermarkChip_a"},
        {"rename, Cancel", rename, byButton("renameLogoCancel"), "watermarkChip_a"},
        {"rename, Save", rename, byButton("renameLogoSave"), "watermarkChip_a"},
        {"delete, by its button", [logoSheet](DialogFocusTest& t) { logoSheet(t, "b"); },
         [](DialogFocusTest& t) {
             t.click(QStringLiteral("logoSheetDelete"));
             EXPECT_TRUE(runUntil([&] { return t.named(QStringLiteral("watermarkChip_b")) == nullptr; }));
         },
         "watermarkChip_c"},
        {"delete, by keys", [logoSheet](DialogFocusTest& t) { logoSheet(t, "c"); },
         [](DialogFocusTest& t) {
             t.named(QStringLiteral("logoSheetDelete"))->setFocus(Qt::TabFocusReason);
             t.key(Qt::Key_Space);
             EXPECT_TRUE(runUntil([&] { return t.named(QStringLiteral("watermarkChip_c")) == nullptr; }));
         },
         "watermarkChip_a"},
        {"text colour, Escape", textColour, byEscape, "overlayTextColor"},
        {"text colour, Cancel", textColour, byButton("textColorCancel"), "overlayTextColor"},
        {"text colour, Apply", textColour, byButton("textColorApply"), "overlayTextColor"},
        {"feedback, Escape", [helpRow](DialogFocusTest& t) { helpRow(t, "report"); }, byEscape, "helpButton"},
        {"feedback, Cancel", [helpRow](DialogFocusTest& t) { helpRow(t, "report"); }, byButton("feedbackCancel"),
         "helpButton"},
        {"About, Escape", [helpRow](DialogFocusTest& t) { helpRow(t, "about"); }, byEscape, "helpButton"},
        {"About, Close", [helpRow](DialogFocusTest& t) { helpRow(t, "about"); }, byButton("aboutClose"), "helpButton"},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*this);
        c.close(*this);
        waitForDialogGone();
        EXPECT_TRUE(runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        if (c.focusIn) {
            QWidget* expected = nullptr;
            EXPECT_TRUE(runUntil(
                [&] {
                    expected = named(QString::fromLatin1(c.focusIn));
                    return expected && QApplication::focusWidget() == expected;
                },
                std::chrono::milliseconds(2000)))
                << "focus on " << nameOf(QApplication::focusWidget()).toStdString();
        }
        if (LibraryFullscreenViewer* v = viewer()) {
            // The viewer keeps the keyboard for its own keys: the arrows page.
            const int before = v->index();
            key(Qt::Key_Right);
            EXPECT_TRUE(runUntil([&] { return v->index() != before; }, std::chrono::milliseconds(2000)));
            key(Qt::Key_Escape);
            ASSERT_TRUE(runUntil([&] { return viewer() == nullptr; }));
            continue;
        }
        // A dialog opened from the rail gives the keyboard back to the rail.
        expectKeyboardWorks(nullptr, c.focusIn && QString::fromLatin1(c.focusIn) == QStringLiteral("helpButton"));
    }
}

} // namespace
} // namespace quilra::test
