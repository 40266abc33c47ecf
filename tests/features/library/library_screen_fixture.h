/*
 * Adds a LibraryScreen to the controller fixture. The screen is built once over the fixture's
 * controller and recorded editor requests go to editorCalls instead of opening anything. Helpers
 * resize and show it, find named children, check visibility relative to the screen and click a
 * widget's centre.
 */
#pragma once

#include "features/library/library_screen.h"
#include "library_test_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace quilra::test {

// The library page on a real controller, shown at a window size.
class LibraryScreenTest : public LibraryControllerTest {
protected:
    void TearDown() override
    {
        // The screen is built on the controller, so it is destroyed first, before the base
        // tear-down resets the controller.
        screen.reset();
        LibraryControllerTest::TearDown();
    }

    LibraryScreen& show(int width, int height = 860)
    {
        if (!controller)
            make();
        // The screen is built once and then reused, so a test can show it again at several widths
        // and inspect the new layout.
        if (!screen) {
            screen = std::make_unique<LibraryScreen>(*controller, [this](std::optional<QString> prefer) {
                editorCalls.push_back(prefer);
            });
        }
        screen->resize(width, height);
        screen->show();
        // Runs pending events so that layout and visibility changes caused by the resize are
        // applied before the caller inspects widgets.
        QApplication::processEvents();
        return *screen;
    }

    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        T* w = screen->findChild<T*>(name);
        // A missing child fails the test but still returns null, so callers guard against it, as
        // shown() and click() do.
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }

    bool shown(const QString& name) const
    {
        const QWidget* w = find(name);
        // Visibility is judged against the screen rather than the desktop, so the answer does not
        // depend on the window actually being mapped.
        return w != nullptr && w->isVisibleTo(screen.get());
    }

    void click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
        QApplication::processEvents();
    }

    std::unique_ptr<LibraryScreen> screen;
    std::vector<std::optional<QString>> editorCalls;
};

} // namespace quilra::test
