/*
 * These tests inject a manual clock through setTimerFactory, so a notice's four-second timeout
 * fires only when clock.advance is called. NoticeHost::of gives one host per window, reached from
 * any child, and the host outlives the child that asked for it. The host sits 16 pixels above the
 * window's bottom edge and follows resizes. It keeps within the width of a tiny window and places
 * itself at the window's first size when shown before the window.
 */
#include "widgets/notice_host.h"

#include "support/manual_clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quilra {
namespace {

TEST(NoticeHostTest, ANoticeAskedForAfterTheAskingWidgetIsGoneStillShowsForFourSeconds)
{
    test::ManualClock clock;
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto* asking = new QWidget(&window);
    // A QPointer shows whether the host was deleted along with the widget that asked for it. The
    // check after the delete relies on this.
    QPointer<NoticeHost> host = NoticeHost::of(asking);
    ASSERT_TRUE(host);
    host->setTimerFactory(clock);
    EXPECT_EQ(NoticeHost::of(&window), host); // one host per window
    delete asking;

    ASSERT_TRUE(host);
    host->showNotice(QStringLiteral("Could not open photos: gone"));
    EXPECT_EQ(host->currentText(), QStringLiteral("Could not open photos: gone"));
    // A QRect's bottom() is its last row, so on a 600-high window a bottom of 583 leaves rows 584
    // to 599 free: 16 pixels.
    EXPECT_EQ(host->geometry().bottom(), window.height() - 17); // 16 above the bottom edge
    EXPECT_LT(host->y(), window.height());

    clock.advance(3000ms);
    host->showNotice(QStringLiteral("Exported 3 photos")); // replaces, and restarts the 4 s
    // This is 6999 ms after the first notice but only 3999 ms after the second, so the second is
    // still shown. The next 1 ms completes its four seconds.
    clock.advance(3999ms);
    EXPECT_EQ(host->currentText(), QStringLiteral("Exported 3 photos"));
    clock.advance(1ms);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_FALSE(host->isVisible());
}

TEST(NoticeHostTest, FollowsTheWindowsBottomAndFitsATinyWindow)
{
    test::ManualClock clock;
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<NoticeHost> host = NoticeHost::of(&window);
    host->setTimerFactory(clock);
    host->showNotice(QStringLiteral("Saved a.jpg (1/1)"));
    window.resize(500, 400);
    // processEvents lets the window's resize reach the host before its geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 400 - 17);
    EXPECT_LE(host->geometry().right(), 500);
    window.resize(20, 200);
    QCoreApplication::processEvents();
    // In a 20-pixel window the notice's width is kept between 0 and the window's width.
    EXPECT_GE(host->width(), 0);
    EXPECT_LE(host->width(), 20);
}

TEST(NoticeHostTest, ANoticeShownBeforeTheWindowSitsAtTheBottomOfItsFirstSize)
{
    test::ManualClock clock;
    QWidget window;
    QPointer<NoticeHost> host = NoticeHost::of(&window);
    host->setTimerFactory(clock);
    host->showNotice(QStringLiteral("Settings can't be read: gone. Using defaults."));
    window.resize(700, 900);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(host->geometry().bottom(), 900 - 17);
    EXPECT_EQ(host->currentText(), QStringLiteral("Settings can't be read: gone. Using defaults."));
}

} // namespace
} // namespace quilra
