/*
 * Tests the main window's default and fitted geometry, its icon, and that closing it or triggering
 * Quit ends the event loop with status zero. It also covers the edit commands on text fields and
 * checks the desktop entry with desktop-file-validate. The geometry cases pass an explicit
 * available rect to static helpers, so they do not depend on the real screen.
 */
#include "edit_actions.h"
#include "host_application.h"
#include "main_window.h"

#include "support/environment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

namespace quilra {
namespace {

TEST(MainWindow, DefaultSizeStaysWithinTheScreenAndAboveTheMinimum)
{
    // The default is 1366 by 860 when the screen is larger and shrinks to the available size
    // otherwise, but never below 360 by 560. An empty rect gives the default.
    const struct {
        QRect available;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 1920, 1080), QSize(1366, 860)},
        {QRect(0, 27, 1366, 741), QSize(1366, 741)},
        {QRect(0, 0, 1280, 800), QSize(1280, 800)},
        {QRect(0, 0, 320, 480), QSize(360, 560)},
        {QRect(), QSize(1366, 860)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::initialSize(c.available), c.size) << c.available.width() << "x" << c.available.height();
}

// With a window manager's title bar the whole frame, not only the client area, must fit in
// the screen's available area, or the window's bottom edge is cut.
TEST(MainWindow, TheFrameFitsTheAvailableAreaNotOnlyTheClientArea)
{
    // An oversized window is shrunk by the frame, so (0,27,1366,741) with margins 1,30,1,1 gives
    // (1,57,1364,710). A window that fits is centred with its frame: (1920-1366)/2 = 277 and
    // (1080-897)/2 + 37 = 128.
    const struct {
        QRect available;
        QMargins frame;
        QRect client;
    } cases[] = {
        {QRect(0, 27, 1366, 741), QMargins(1, 30, 1, 1), QRect(1, 57, 1364, 710)},
        {QRect(0, 0, 1920, 1080), QMargins(0, 37, 0, 0), QRect(277, 128, 1366, 860)},
        {QRect(0, 0, 320, 480), QMargins(0, 30, 0, 0), QRect(0, 30, 360, 560)},
    };
    for (const auto& c : cases) {
        const QRect fitted = MainWindow::fittedGeometry(c.available, c.frame);
        EXPECT_EQ(fitted, c.client) << c.available.width() << "x" << c.available.height();
        // A 320-wide screen cannot hold the 360 minimum, so the containment check applies only to
        // wider screens.
        if (c.available.width() >= 360)
            EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.frame)));
    }

    MainWindow window;
    const QRect available(0, 27, 1366, 741);
    window.setGeometry(QRect(QPoint(0, 27), MainWindow::initialSize(available))); // the client area fills it
    // A window already on screen is moved and shrunk by fitFrame just as fittedGeometry computes.
    window.fitFrame(available, QMargins(1, 30, 1, 1));
    EXPECT_EQ(window.geometry(), QRect(1, 57, 1364, 710));

    MainWindow fitting;
    fitting.setGeometry(QRect(100, 100, 800, 600));
    fitting.fitFrame(available, QMargins(1, 30, 1, 1));
    EXPECT_EQ(fitting.geometry(), QRect(100, 100, 800, 600)) << "a window whose frame fits stays where it is";
}

TEST(MainWindow, CarriesTheApplicationIcon)
{
    const MainWindow window;
    EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(256, 256)));
    EXPECT_FALSE(window.windowIcon().pixmap(64).isNull());
}

// Runs the application's event loop as the host does and returns its exit status.
int runEventLoopUntilQuit(const std::function<void()>& whileRunning)
{
    // whileRunning is queued, so it runs only once exec has started.
    QTimer::singleShot(0, whileRunning);
    QTimer guard;
    guard.setSingleShot(true);
    // If nothing quits within five seconds, the loop exits with 99, so the test fails instead of
    // hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QApplication::exec();
}

TEST(MainWindow, ClosingTheWindowOrQuitEndsTheApplicationWithZero)
{
    configureApplication(*qApp);
    {
        MainWindow window;
        window.show();
        EXPECT_EQ(runEventLoopUntilQuit([&] { window.close(); }), 0);
    }
    {
        MainWindow window;
        window.show();
        ASSERT_NE(window.quitAction(), nullptr);
        EXPECT_EQ(window.quitAction()->text(), QStringLiteral("Quit"));
        EXPECT_EQ(window.quitAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        EXPECT_EQ(runEventLoopUntilQuit([&] { window.quitAction()->trigger(); }), 0);
    }
}

TEST(EditActions, ActOnTheTextFieldInFocus)
{
    QLineEdit line;
    line.setText(QStringLiteral("hello world"));
    line.setSelection(0, 5);
    // Cut removes the selected "hello". The paste at the end brings it back, and Undo reverts only
    // the paste.
    apply(EditCommand::Cut, &line);
    EXPECT_EQ(line.text(), QStringLiteral(" world"));
    line.setCursorPosition(line.text().size());
    apply(EditCommand::Paste, &line);
    EXPECT_EQ(line.text(), QStringLiteral(" worldhello"));
    apply(EditCommand::Undo, &line);
    EXPECT_EQ(line.text(), QStringLiteral(" world"));
    apply(EditCommand::SelectAll, &line);
    apply(EditCommand::Delete, &line);
    EXPECT_EQ(line.text(), QString());

    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("notes"));
    apply(EditCommand::SelectAll, &plain);
    apply(EditCommand::Copy, &plain);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("notes"));
    apply(EditCommand::Delete, &plain);
    EXPECT_EQ(plain.toPlainText(), QString());
}

TEST(EditActions, LeaveReadOnlyAndHiddenFieldsAndOtherWidgetsAlone)
{
    QLineEdit readOnly(QStringLiteral("fixed"));
    readOnly.setReadOnly(true);
    readOnly.selectAll();
    // A read-only field refuses Cut and Delete but still allows Copy.
    EXPECT_FALSE(canApply(EditCommand::Cut, &readOnly));
    EXPECT_TRUE(canApply(EditCommand::Copy, &readOnly));
    apply(EditCommand::Delete, &readOnly);
    EXPECT_EQ(readOnly.text(), QStringLiteral("fixed"));

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QLineEdit secret(QStringLiteral("secret"));
    secret.setEchoMode(QLineEdit::Password);
    secret.selectAll();
    // Copying from a password field leaves the clipboard untouched.
    apply(EditCommand::Copy, &secret);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QLabel label(QStringLiteral("label"));
    EXPECT_FALSE(isTextField(&label));
    EXPECT_FALSE(canApply(EditCommand::Paste, &label));
    // Widgets that are not text fields, and null, accept no command.
    EXPECT_FALSE(canApply(EditCommand::Paste, nullptr));
}

TEST(DesktopEntry, PassesTheValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("desktop-file-validate is not installed");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {QStringLiteral(QUILRA_SOURCE_DIR "/assets/linux/quilra-zq-studio.desktop")});
    // The validator may take up to ten seconds.
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    // Any output fails the test too, so messages printed alongside a zero exit are caught.
    EXPECT_TRUE(check.readAll().isEmpty());
}

} // namespace
} // namespace quilra
