#include "shell_roll_fixture.h"

#include "app/page_view.h"
#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_tools.h"
#include "platform/desktop/standard_dirs.h"
#include "support/override_scope.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace quilra::test {
namespace {

const QSize desktopSize(1366, 860);
const QSize phoneSize(700, 900);

// The shell driven by the keyboard alone; exports go to a folder of the test.
class ShellFocusTest : public ShellRollTest {
protected:
    void SetUp() override
    {
        ShellRollTest::SetUp();
        FocusRings::install(*qApp);
    }

    // The page view of a narrow window at rest.
    bool settled() const
    {
        auto* view = shell->findChild<PageView*>(QStringLiteral("phoneBody"));
        return !view || !view->isMoving();
    }

    // Tabs until `name` has the focus, the focus usable after every Tab; false when it never comes.
    bool tabTo(const QString& name)
    {
        for (int i = 0; i < 80; ++i) {
            if (nameOf(QApplication::focusWidget()) == name)
                return true;
            press(Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_TRUE(focusIsUsable(nullptr, true)) << "tabbing to " << name.toStdString();
        }
        return false;
    }

    void walk(QSize size);

    TempDir support;
    FixedStandardDirs dirs{support.path(), support.path(), support.path()};
    OverrideScope<const StandardDirs*> installedDirs{&StandardDirs::setOverride, &dirs};
};

// Library → viewer → editor → Export → library by keys, the focus on a control the user
// sees and can use after every key.
void ShellFocusTest::walk(QSize size)
{
    openRoll(size);
    ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
    ASSERT_EQ(shell->isPhoneLayout(), size == phoneSize);
    const QString libraryButton = shell->isPhoneLayout() ? QStringLiteral("barLibrary") : QStringLiteral("railLibrary");
    const QString editButton = shell->isPhoneLayout() ? QStringLiteral("libraryEditIconButton")
                                                      : QStringLiteral("libraryEditButton");
    EXPECT_TRUE(focusIsUsable());

    // Library → viewer, a page on, back.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_NE(viewer(), nullptr);
    EXPECT_TRUE(focusIsUsable(viewer()));
    press(Qt::Key_Right);
    ASSERT_TRUE(runUntil([&] { return viewer()->index() == 2 && !viewer()->isSliding(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return viewer() == nullptr; }));
    EXPECT_TRUE(focusIsUsable());
    EXPECT_TRUE(grid()->hasFocus());
    EXPECT_EQ(grid()->focusedIndex(), 2);

    // → the editor.
    ASSERT_TRUE(tabTo(editButton));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        runUntil([&] { return shell->tab() == AppShell::EditorPage && !workspace->photos().empty() && settled(); },
                 std::chrono::milliseconds(5000)));
    ASSERT_TRUE(runUntil([&] { return !workspace->busy(); }, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(focusIsUsable());

    // The help sheet, closed by Escape, gives the focus back to its button.
    ASSERT_TRUE(tabTo(QStringLiteral("helpButton")));
    QWidget* help = QApplication::focusWidget();
    press(Qt::Key_Space);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(runUntil([&] { return (sheet = shell->findChild<QWidget*>(QStringLiteral("supportSheet"))); }));
    EXPECT_TRUE(focusIsUsable(sheet));
    press(Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !shell->findChild<QWidget*>(QStringLiteral("supportSheet")); }));
    EXPECT_TRUE(focusIsUsable(nullptr, true));
    EXPECT_EQ(QApplication::focusWidget(), help);

    // → the Export tool, "Export current".
    ASSERT_TRUE(tabTo(QStringLiteral("toolRailCell5")));
    press(Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] {
        QWidget* b = shell->findChild<QWidget*>(QStringLiteral("exportCurrent"));
        return b && b->isVisible() && b->isEnabled();
    }));
    EXPECT_TRUE(focusIsUsable());
    ASSERT_TRUE(tabTo(QStringLiteral("exportCurrent")));
    press(Qt::Key_Space);
    EXPECT_TRUE(focusIsUsable());
    ASSERT_TRUE(runUntil([&] { return !workspace->busy(); }, std::chrono::milliseconds(10000)));
    EXPECT_TRUE(focusIsUsable());
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("exportCurrent"));

    // "Done" closes the tool, and the focus goes back to the tool's place on the rail.
    ASSERT_TRUE(tabTo(QStringLiteral("stageDoneButton")));
    press(Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return !shell->findChild<QWidget*>(QStringLiteral("toolStage")); }));
    EXPECT_TRUE(focusIsUsable());
    EXPECT_EQ(nameOf(QApplication::focusWidget()), QStringLiteral("toolRailCell5"));

    // → the library again, where the arrows still move in the grid.
    ASSERT_TRUE(tabTo(libraryButton));
    press(Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return shell->tab() == AppShell::LibraryPage && settled(); }));
    ASSERT_TRUE(runUntil([&] { return focusIsUsable(nullptr, true); }));
    ASSERT_TRUE(tabTo(QStringLiteral("galleryGrid")));
    const int before = grid()->focusedIndex();
    press(before > 0 ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_NE(grid()->focusedIndex(), before);
    EXPECT_TRUE(focusIsUsable());
}

TEST_F(ShellFocusTest, AKeyboardWalkKeepsTheFocusUsableOnADesktopWindow)
{
    walk(desktopSize);
}

TEST_F(ShellFocusTest, AKeyboardWalkKeepsTheFocusUsableOnANarrowWindow)
{
    walk(phoneSize);
}

TEST_F(ShellFocusTest, TheExportButtonsKeepTheFocusInTheEditor)
{
    const struct {
        const char* button;
        int tool; // the tool opened first, or -1
    } cases[] = {
        {"exportCurrent", exportToolId},
        {"exportAll", exportToolId},
        {"quickExportButton", -1},
    };
    openRoll(desktopSize);
    ASSERT_TRUE(runUntil([&] { return grid()->hasFocus(); }));
    await(AppShellProbe::openInEditor(*shell, std::nullopt));
    ASSERT_EQ(shell->tab(), AppShell::EditorPage);
    ASSERT_TRUE(runUntil([&] { return !workspace->busy(); }, std::chrono::milliseconds(5000)));
    auto* editor = shell->findChild<WorkspaceScreen*>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        if (c.tool >= 0 && editor->viewState().selectedTool != c.tool)
            editor->selectTool(c.tool);
        const QString name = QString::fromLatin1(c.button);
        ASSERT_TRUE(runUntil([&] {
            QWidget* b = shell->findChild<QWidget*>(name);
            return b && b->isVisible() && b->isEnabled();
        }));
        ASSERT_TRUE(tabTo(name));
        const int exportsBefore = int(QDir(photos.file(QStringLiteral("roll"))).entryList(QDir::Files).size());
        press(Qt::Key_Space);
        // While it runs, and once it is done: in the editor, never on the navigation.
        EXPECT_TRUE(focusIsUsable());
        ASSERT_TRUE(runUntil([&] { return !workspace->busy(); }, std::chrono::milliseconds(10000)));
        EXPECT_TRUE(focusIsUsable());
        EXPECT_EQ(nameOf(QApplication::focusWidget()), name);
        EXPECT_GT(QDir(photos.file(QStringLiteral("roll"))).entryList(QDir::Files).size(), exportsBefore);
    }
}

} // namespace
} // namespace quilra::test
