#pragma once

// The shell over a folder of three photos open in the grid, driven by keys sent to the
// focused control.

#include "shell_fixture.h"

#include "features/library/fullscreen_viewer.h"
#include "features/library/gallery_grid.h"

#include <QApplication>
#include <QTest>

namespace quilra::test {

class ShellRollTest : public ShellTest {
protected:
    AppShell& openRoll(QSize size)
    {
        const QString folder = photos.mkdir(QStringLiteral("roll"));
        for (const char* name : {"roll/a.jpg", "roll/b.jpg", "roll/c.jpg"})
            photo(QString::fromLatin1(name));
        await(library->init());
        AppShell& s = makeShell(size);
        QApplication::setActiveWindow(&s);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
        library->run(library->openPath(folder, false), "Could not open folder");
        EXPECT_TRUE(runUntil([&] { return grid() && grid()->isVisible() && grid()->entries().size() == 3; },
                             std::chrono::milliseconds(5000)));
        return s;
    }
    GalleryGrid* grid() const { return shell->findChild<GalleryGrid*>(QStringLiteral("galleryGrid")); }
    LibraryFullscreenViewer* viewer() const
    {
        return shell->findChild<LibraryFullscreenViewer*>(QStringLiteral("libraryFullscreenViewer"));
    }
    // The key goes to the focused control; something must have the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }
};

} // namespace quilra::test
