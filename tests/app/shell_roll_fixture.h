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
    // A control's name in a failure message.
    static QString nameOf(const QWidget* w)
    {
        if (!w)
            return QStringLiteral("(nothing)");
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }
    // The focus is on a control the user sees and can use: in `area` (the current page when
    // none is given), or, when that is allowed, on the shell's own controls (rail, bar,
    // floating button).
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
        if (in == focused || in->isAncestorOf(focused))
            return ::testing::AssertionSuccess();
        bool onAPage = false;
        for (int i = 0; i < 3; ++i)
            onAPage = onAPage || shell->page(i)->isAncestorOf(focused);
        if (navigationToo && !onAPage)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << " is not on " << nameOf(in).toStdString();
    }
};

} // namespace quilra::test
