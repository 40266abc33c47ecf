/*
 * Checks FeedbackDialog: its text helpers for the subject, message and draft, the texts that
 * depend on the kind, and what a submit does. Depending on the fixture's opener and settings, a
 * submit opens a mail message, copies a draft to the clipboard, or posts to a form service held by
 * a local HTTP server. The fixture comes from SupportWindowTest, whose window, opener, settings
 * and notice() the tests use. Further tests cover closing during a send, growth of the details
 * field, and focus after a send.
 */
#include "features/support/feedback_dialog.h"
#include "features/support/support_test_window.h"
#include "support/test_http_server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

const QString diagnostics = QStringLiteral("App: X\nPlatform: Y");

class FeedbackDialogTest : public SupportWindowTest {
protected:
    // FeedbackDialog::show returns the dialog. Each test either closes it itself or watches it
    // through a QPointer for the dialog deleting itself.
    FeedbackDialog* openForm(FeedbackKind kind) { return FeedbackDialog::show(&window, kind); }

    // All three fields are always set, empty by default, so each fill replaces every earlier
    // value.
    static void fill(FeedbackDialog* d, const QString& title, const QString& details = {}, const QString& email = {})
    {
        d->findChild<QLineEdit*>(QStringLiteral("feedbackTitle"))->setText(title);
        d->findChild<QPlainTextEdit*>(QStringLiteral("feedbackDetails"))->setPlainText(details);
        d->findChild<QLineEdit*>(QStringLiteral("feedbackEmail"))->setText(email);
    }
    static QPushButton* submitButton(FeedbackDialog* d)
    {
        return d->findChild<QPushButton*>(QStringLiteral("feedbackSubmit"));
    }

    // The subject and body of the mail message the dialog asked for.
    std::pair<QString, QString> mailed() const
    {
        // An empty pair when nothing has been opened yet; otherwise the subject and body are read
        // from the last opened URL's query, percent-decoded.
        if (opener.opened.isEmpty())
            return {};
        const QUrlQuery query(opener.opened.last());
        return {query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)};
    }
};

} // namespace

// Subjects get a [Bug] or [Feature] prefix. The message is the details, or a placeholder when
// there are none, then a blank line, "---", the diagnostics and a final newline. A draft is To and
// Subject lines, a blank line, then the message.
TEST(FeedbackTexts, SubjectAndMessageForms)
{
    EXPECT_EQ(feedbackSubject(FeedbackKind::report, QStringLiteral("Crash")), QStringLiteral("[Bug] Crash"));
    EXPECT_EQ(feedbackSubject(FeedbackKind::feature, QStringLiteral("Presets")), QStringLiteral("[Feature] Presets"));
    EXPECT_EQ(feedbackMessage(QString(), diagnostics),
              QStringLiteral("(No details provided.)\n\n---\nApp: X\nPlatform: Y\n"));
    EXPECT_EQ(feedbackMessage(QStringLiteral("It broke."), diagnostics),
              QStringLiteral("It broke.\n\n---\nApp: X\nPlatform: Y\n"));
    EXPECT_EQ(feedbackDraft(QStringLiteral("s@x"), QStringLiteral("[Bug] A"), QStringLiteral("m\n")),
              QStringLiteral("To: s@x\nSubject: [Bug] A\n\nm\n"));
}

// With no form id configured, the submit button reads Open Mail and the note describes mailing
// instead of sending in the app.
TEST_F(FeedbackDialogTest, KindTextsAndTheMailNoteOfThisBuild)
{
    const struct {
        FeedbackKind kind;
        const char* heading;
        const char* titleHint;
    } cases[] = {{FeedbackKind::report, "Report a problem", "Short summary"},
                 {FeedbackKind::feature, "Request a feature", "Feature title"}};
    for (const auto& c : cases) {
        FeedbackDialog* d = openForm(c.kind);
        EXPECT_EQ(d->windowTitle(), QString::fromLatin1(c.heading));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("feedbackTitle"))->placeholderText(),
                  QString::fromLatin1(c.titleHint));
        EXPECT_EQ(submitButton(d)->text(), QStringLiteral("Open Mail"));
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("feedbackNote"))->text(),
                  QStringLiteral("Opens Mail to support@quilra.example (in-app send needs Formspree — see docs/store)."));
        d->close();
    }
}

// A title of only spaces counts as blank. The dialog shows a notice, asks the opener nothing,
// stops sending, and keeps the details text.
TEST_F(FeedbackDialogTest, ABlankTitleSendsNothing)
{
    FeedbackDialog* d = openForm(FeedbackKind::report);
    fill(d, QStringLiteral("   "), QStringLiteral("details"));
    QTest::mouseClick(submitButton(d), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return notice() == QStringLiteral("Add a short title."); }, 8000ms));
    // Gives a wrongly started open time to reach the opener before the check.
    spinFor(50ms);
    EXPECT_TRUE(opener.asked.isEmpty());
    EXPECT_FALSE(d->sending());
    EXPECT_EQ(d->findChild<QPlainTextEdit*>(QStringLiteral("feedbackDetails"))->toPlainText(), QStringLiteral("details"));
    d->close();
}

// The title is trimmed, and whitespace-only details count as none, so the body is the placeholder
// message with the real diagnostics. After opening mail the dialog deletes itself, which the guard
// turns null to show.
TEST_F(FeedbackDialogTest, TheMailMessageCarriesTheTrimmedTitleAndTheMessage)
{
    FeedbackDialog* d = openForm(FeedbackKind::report);
    QPointer<FeedbackDialog> guard(d);
    fill(d, QStringLiteral("  Export hangs  "), QStringLiteral("  "), QStringLiteral("  "));
    QTest::mouseClick(submitButton(d), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return guard.isNull(); }, 8000ms));
    EXPECT_EQ(notice(), QStringLiteral("Opened Mail — tap Send in your email app."));
    const auto [subject, body] = mailed();
    EXPECT_EQ(subject, QStringLiteral("[Bug] Export hangs"));
    EXPECT_EQ(body, feedbackMessage(QString(), SupportLinks::diagnosticsBlurb()));
}

TEST_F(FeedbackDialogTest, WithoutAMailApplicationTheDraftIsCopiedAndASecondPressSendsTheSame)
{
    // The opener reports that it cannot open mail, so each press copies the draft instead and
    // leaves the dialog open with submit enabled.
    opener.canOpenAnswer = false;
    FeedbackDialog* d = openForm(FeedbackKind::feature);
    fill(d, QStringLiteral("Presets"), QStringLiteral("Save my sliders"));
    const QString expected = feedbackDraft(QStringLiteral("support@quilra.example"), QStringLiteral("[Feature] Presets"),
                                           feedbackMessage(QStringLiteral("Save my sliders"), SupportLinks::diagnosticsBlurb()));
    for (int press = 0; press < 2; ++press) {
        // Cleared before each press, so the wait only succeeds on this press's copy.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(submitButton(d), Qt::LeftButton);
        EXPECT_TRUE(runUntil([&] { return QGuiApplication::clipboard()->text() == expected && !d->sending(); }, 8000ms))
            << QGuiApplication::clipboard()->text().toStdString();
        EXPECT_EQ(notice(), QStringLiteral("Could not send — draft copied. Email support@quilra.example."));
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(submitButton(d)->isEnabled());
    }
    d->close();
}

TEST_F(FeedbackDialogTest, InAppSendDisablesBothActionsAndABlankEmailSendsNoReplyAddress)
{
    TestHttpServer server;
    server.status = std::nullopt; // held until answered
    // With a form id set, the button reads Send and the dialog posts to the local server.
    settings.feedbackFormId = QStringLiteral("abc");
    settings.formServiceBase = server.baseUrl();
    FeedbackDialog* d = openForm(FeedbackKind::report);
    QPointer<FeedbackDialog> guard(d);
    EXPECT_EQ(submitButton(d)->text(), QStringLiteral("Send"));
    // An email of only spaces counts as blank, so the JSON body carries neither email nor
    // _replyto.
    fill(d, QStringLiteral("Title"), QString(), QStringLiteral("   "));
    QTest::mouseClick(submitButton(d), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return server.requests.size() == 1; }, 8000ms));
    EXPECT_TRUE(d->sending());
    EXPECT_FALSE(submitButton(d)->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("feedbackCancel"))->isEnabled());
    const QJsonObject body = QJsonDocument::fromJson(server.requests[0].body).object();
    EXPECT_FALSE(body.contains(QStringLiteral("email")));
    EXPECT_FALSE(body.contains(QStringLiteral("_replyto")));
    // While the answer is held, submit and cancel are disabled. The 200 answer then closes the
    // dialog with a thanks notice.
    server.answerHeld(200);
    EXPECT_TRUE(runUntil([&] { return guard.isNull(); }, 8000ms));
    EXPECT_EQ(notice(), QStringLiteral("Thanks — message sent."));
}

TEST_F(FeedbackDialogTest, ClosingDuringASendShowsNothing)
{
    TestHttpServer server;
    server.status = std::nullopt;
    settings.feedbackFormId = QStringLiteral("abc");
    settings.formServiceBase = server.baseUrl();
    FeedbackDialog* d = openForm(FeedbackKind::report);
    fill(d, QStringLiteral("Title"));
    QTest::mouseClick(submitButton(d), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return server.requests.size() == 1; }, 8000ms));
    d->close();
    // Set after the close, so any copy the closed dialog still made would overwrite it.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    server.answerHeld(500); // the form service fails: mail, then the draft would follow
    spinFor(300ms);
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
}

// The details field starts at two lines and grows with its text up to five, then scrolls.
TEST_F(FeedbackDialogTest, DetailsGrowFromTwoLinesToFive)
{
    FeedbackDialog* d = openForm(FeedbackKind::report);
    auto* details = d->findChild<QPlainTextEdit*>(QStringLiteral("feedbackDetails"));
    ASSERT_TRUE(runUntil([&] { return details->isVisible(); }));
    // Lets pending layout run before the heights are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(d->detailsLines(), FeedbackDialog::detailsMinLines);
    const int empty = details->height();
    const auto withLines = [&](int n) {
        QStringList lines;
        for (int i = 0; i < n; ++i)
            lines << QStringLiteral("line %1").arg(i);
        details->setPlainText(lines.join(QLatin1Char('\n')));
        QCoreApplication::processEvents();
        return details->height();
    };
    // Two lines fit the starting height, so only the third line grows the field.
    EXPECT_EQ(withLines(2), empty);
    const int three = withLines(3);
    EXPECT_EQ(d->detailsLines(), 3);
    EXPECT_GT(three, empty);
    const int five = withLines(5);
    EXPECT_GT(five, three);
    // Nine lines stay at the five-line height, with a scroll bar range for the rest. Going back to
    // five lines removes the range.
    EXPECT_EQ(withLines(9), five) << "no taller than five lines";
    EXPECT_GT(details->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    EXPECT_EQ(d->detailsLines(), 5);
    withLines(5);
    EXPECT_EQ(details->verticalScrollBar()->maximum(), 0) << "five lines fit without scrolling";
    d->close();
}

// A send that leaves the dialog open gives the focus back without selecting the title.
TEST_F(FeedbackDialogTest, AfterASendTheTitleIsNotSelected)
{
    opener.canOpenAnswer = false;
    FeedbackDialog* d = openForm(FeedbackKind::report);
    fill(d, QStringLiteral("Crash on export"));
    auto* title = d->findChild<QLineEdit*>(QStringLiteral("feedbackTitle"));
    // Cleared first, so any selection seen afterwards comes from the send.
    title->deselect();
    // The submit button gets focus as a click would give it, before the title is checked for focus
    // afterwards.
    submitButton(d)->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(submitButton(d), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return !d->sending() && !notice().isEmpty(); }, 8000ms));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(title->hasSelectedText()) << title->selectedText().toStdString();
    EXPECT_FALSE(title->hasFocus());
    d->close();
}
