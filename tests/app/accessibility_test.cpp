// A screen reader names every control by its accessible name: icon-only buttons by their
// tooltip, sliders by their label. This walks every page and tool the way a user reaches them
// and lists the controls that would be read out as nameless.
#include "shell_fixture.h"

#include "features/workspace/workspace_screen.h"
#include "features/workspace/workspace_tools.h"
#include "widgets/adjust_slider.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QStringList>

namespace quilra::test {
namespace {

// Scroll bars are read out by their role.
bool isControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const AdjustSlider*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QLineEdit*>(w);
}

QString accessibleName(QWidget* w)
{
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
        return a->text(QAccessible::Name).trimmed();
    return w->accessibleName().trimmed();
}

// "objectName (Class)" of every visible control under `root` without a name.
QStringList namelessControls(QWidget* root)
{
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !isControl(w) || !accessibleName(w).isEmpty())
            continue;
        out << QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
    }
    return out;
}

class AccessibilityTest : public ShellTest {};

TEST_F(AccessibilityTest, EveryControlOfEveryPageAndToolHasAName)
{
    photo(QStringLiteral("a.jpg"));
    photo(QStringLiteral("b.jpg"));
    AppShell& shell = makeShell(QSize(1366, 860));
    await(library->openPath(photos.path(), true));
    await(workspace->openPaths({photos.file(QStringLiteral("a.jpg")), photos.file(QStringLiteral("b.jpg"))}, 0));

    QSet<QString> nameless;
    auto collect = [&](const QString& where) {
        QCoreApplication::processEvents();
        for (const QString& control : namelessControls(&shell))
            nameless.insert(where + QStringLiteral(": ") + control);
    };
    for (int page = 0; page < 3; ++page) {
        AppShellProbe::goTo(shell, page);
        collect(QStringLiteral("page %1").arg(page));
    }
    AppShellProbe::goTo(shell, 1);
    auto* editor = shell.findChild<WorkspaceScreen*>();
    ASSERT_NE(editor, nullptr);
    for (const WorkspaceTool& tool : workspaceTools) {
        editor->selectTool(tool.id);
        collect(QStringLiteral("tool ") + QString::fromLatin1(tool.label));
        editor->selectTool(tool.id);
    }
    QStringList sorted(nameless.begin(), nameless.end());
    sorted.sort();
    EXPECT_TRUE(sorted.isEmpty()) << qPrintable(sorted.join(QLatin1Char('\n')));
}

} // namespace
} // namespace quilra::test
