/*
 * Drives the support sheet shown over a test window through each way in and out of it and checks
 * what each row does. Each test opens the sheet through the fixture, which keeps the sheet's task
 * in pending. It then acts on a row or a closer with QTest input and spins the event loop with
 * runUntil until a notice, a dialog or the sheet's absence confirms the outcome. Links go through
 * the fixture's recording opener, or in one test through SheetWatchingOpener, which records
 * whether the sheet still showed when it was asked. Loops that reopen the sheet first close it and
 * wait for it to go, so the next openSheet finds a fresh one.
 */
#include "features/support/about_dialog.h"
#include "features/support/feedback_dialog.h"
#include "features/support/support_test_window.h"
#include "support/override_scope.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the fixture; it gives the tests below their own suite name.
class SupportSheetTest : public SupportWindowTest {};

// Collects the titles of every SupportTile under the window in the order findChildren gives them;
// the tests compare with ordered lists, so that order matters.
QStringList rowTitles(QWidget& window)
{
    QStringList titles;
    for (SupportTile* tile : window.findChildren<SupportTile*>())
        titles << tile->title();
    return titles;
}

// An opener that notes whether the help sheet was still there when it was asked.
class SheetWatchingOpener final : public UrlOpener {
public:
    explicit SheetWatchingOpener(QWidget& window) : _window(window) {}
    // Records the URL and whether a visible SupportSheet still sits under the window at that
    // moment, then answers false so the caller takes its failure path.
    QCoro::Task<bool> canOpen(QUrl url) override
    {
        asked << url;
        const SupportSheet* sheet = _window.findChild<SupportSheet*>();
        sheetPresentWhenAsked = sheet != nullptr && sheet->isVisible();
        co_return false;
    }
    // Also refuses, so no path through this opener succeeds.
    QCoro::Task<bool> open(QUrl) override { co_return false; }

    QList<QUrl> asked;
    // Starts true so that a canOpen that never runs cannot pass the test's check for false.
    bool sheetPresentWhenAsked = true;

private:
    QWidget& _window;
};

} // namespace

// A handle of only spaces counts as no handle: the coffee row drops out and every other row keeps
// its place.
TEST_F(SupportSheetTest, RowsFollowTheDonationHandle)
{
    const struct {
        const char* handle;
        QStringList titles;
    } cases[] = {
        {"quilrazq",
         {QStringLiteral("Report a problem"), QStringLiteral("Request a feature"), QStringLiteral("Contact"),
          QStringLiteral("Buy us a coffee"), QStringLiteral("Visit www.quilra.example"), QStringLiteral("Instagram"),
          QStringLiteral("Privacy policy"), QStringLiteral("About")}},
        {"  ",
         {QStringLiteral("Report a problem"), QStringLiteral("Request a feature"), QStringLiteral("Contact"),
          QStringLiteral("Visit www.quilra.example"), QStringLiteral("Instagram"), QStringLiteral("Privacy policy"),
          QStringLiteral("About")}},
    };
    for (const auto& c : cases) {
        // The fixture installed a pointer to settings, so this edit reaches the next sheet without
        // reinstalling anything.
        settings.donationHandle = QString::fromLatin1(c.handle);
        SupportSheet* s = openSheet();
        EXPECT_EQ(rowTitles(window), c.titles) << c.handle;
        EXPECT_EQ(row("contact")->subtitle(), QStringLiteral("Email support@quilra.example"));
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("supportSheetVersion"))->text(),
                  QStringLiteral("Quilra ZQ Studio · v1.0.0-beta.2 (Beta)"));
        // Closing, awaiting the pending task and waiting for the sheet to leave the tree keeps the
        // next case's sheet() from finding this one.
        s->close();
        await(std::move(*pending), 2000ms);
        EXPECT_TRUE(runUntil([&] { return sheet() == nullptr; }, 8000ms));
    }
}

TEST_F(SupportSheetTest, EscapeScrimAndDragDownCloseTheSheetAndEndTheTask)
{
    // Three ways out: Escape, a click on the sheet near its top edge, and dragging the panel down
    // by half its height.
    const std::function<void(SupportSheet*)> closers[] = {
        [](SupportSheet* s) { QTest::keyClick(s, Qt::Key_Escape); },
        [](SupportSheet* s) { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, 10)); },
        [](SupportSheet* s) {
            QWidget* panel = s->panel();
            QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 10));
            // Built by hand so the move reports the left button as held, which a drag handler can
            // test for; the target is half the panel's height below the press point.
            QMouseEvent move(QEvent::MouseMove, QPointF(panel->width() / 2, 10 + panel->height() / 2),
                             panel->mapToGlobal(QPointF(panel->width() / 2, 10 + panel->height() / 2)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(panel, &move);
            QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2, 10 + panel->height() / 2));
        },
    };
    for (const auto& closeIt : closers) {
        SupportSheet* s = openSheet();
        ASSERT_NE(s, nullptr);
        closeIt(s);
        bool done = false;
        // Wraps the pending task so done turns true once it finishes; holding the wrapper in
        // waiter keeps the coroutine alive while runUntil spins the loop.
        auto waiter = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        }(std::move(*pending), done);
        // For every closer both must hold: the task ends and the sheet leaves the widget tree.
        EXPECT_TRUE(runUntil([&] { return done; }, 8000ms));
        EXPECT_TRUE(runUntil([&] { return sheet() == nullptr; }, 8000ms));
    }
}

TEST_F(SupportSheetTest, AFailingLinkKeepsTheSheetOpenWithANotice)
{
    // The recording opener now refuses, so the Instagram row's link fails.
    opener.canOpenAnswer = false;
    SupportSheet* s = openSheet();
    QTest::mouseClick(row("instagram"), Qt::LeftButton);
    // The failure yields a notice while the same sheet stays up and is not closing, and the opener
    // saw exactly the one profile URL.
    EXPECT_TRUE(runUntil([&] { return notice() == QStringLiteral("Could not open the link."); }, 8000ms));
    EXPECT_EQ(sheet(), s);
    EXPECT_FALSE(s->isClosing());
    ASSERT_EQ(opener.asked.size(), 1);
    EXPECT_EQ(opener.asked[0].toString(), QStringLiteral("https://www.instagram.com/quilra_zq/"));
}

TEST_F(SupportSheetTest, ContactClosesTheSheetFirstAndAFailureStillGivesItsNotice)
{
    // Swaps in the watching opener for the rest of this test; it refuses every URL, so contact
    // must fail.
    SheetWatchingOpener watching(window);
    test::OverrideScope installed{&UrlOpener::setOverride, &watching, &opener};
    openSheet();
    QTest::mouseClick(row("contact"), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return notice() == QStringLiteral("Could not open contact."); }, 8000ms));
    ASSERT_EQ(watching.asked.size(), 1);
    EXPECT_EQ(watching.asked[0].scheme(), QStringLiteral("mailto"));
    // False shows the sheet was gone before the mailto link was even checked, and the notice above
    // shows the failure was still reported afterwards.
    EXPECT_FALSE(watching.sheetPresentWhenAsked);
}

TEST_F(SupportSheetTest, FeedbackRowsCloseTheSheetAndOpenTheirForm)
{
    // Each row id paired with the title of the form it should open.
    const std::pair<const char*, const char*> cases[] = {{"report", "Report a problem"}, {"feature", "Request a feature"}};
    for (const auto& [id, heading] : cases) {
        openSheet();
        QTest::mouseClick(row(id), Qt::LeftButton);
        EXPECT_TRUE(runUntil([&] { return window.findChild<FeedbackDialog*>() != nullptr; }, 8000ms)) << id;
        // The sheet must already be out of the tree once the form exists.
        EXPECT_EQ(sheet(), nullptr);
        auto* dialog = window.findChild<FeedbackDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(heading));
        // The form blocks only its window and ends up with focus on its feedbackTitle field.
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(runUntil([&] { return QApplication::focusWidget() != nullptr; }, 8000ms));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("feedbackTitle"));
        // Closed and waited on so the next case's findChild cannot return this dialog.
        dialog->close();
        EXPECT_TRUE(runUntil([&] { return window.findChild<FeedbackDialog*>() == nullptr; }, 8000ms));
    }
}

TEST_F(SupportSheetTest, AboutCopiesExactlyTheTwoDiagnosticsLines)
{
    openSheet();
    QTest::mouseClick(row("about"), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return window.findChild<AboutDialog*>() != nullptr; }, 8000ms));
    auto* about = window.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    // This build's settings are expected to offer the coffee button; the last test shows it goes
    // away without a handle.
    EXPECT_NE(about->findChild<QPushButton*>(QStringLiteral("aboutCoffee")), nullptr);

    // Cleared first so text left from earlier cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("aboutCopyInfo")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return notice() == QStringLiteral("Diagnostics copied."); }, 8000ms));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, SupportLinks::diagnosticsBlurb());
    // Exactly one newline and none at the end means two lines with nothing after the second.
    EXPECT_EQ(copied.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(copied.endsWith(QLatin1Char('\n')));
    // Copying leaves the dialog open; only aboutClose dismisses it.
    EXPECT_TRUE(about->isVisible());
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("aboutClose")), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return window.findChild<AboutDialog*>() == nullptr; }, 8000ms));
}

TEST_F(SupportSheetTest, AboutWithoutDonationHandleOffersOnlyCopyAndClose)
{
    // An empty handle this time, checked on a dialog opened directly without the sheet.
    settings.donationHandle = QString();
    AboutDialog* about = AboutDialog::show(&window);
    QStringList actions;
    for (QPushButton* b : about->findChildren<QPushButton*>())
        actions << b->text();
    // Order matters: findChildren must give Copy info before Close.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Copy info"), QStringLiteral("Close")}));
    about->close();
}
