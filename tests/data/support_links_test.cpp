/*
 * Tests the support links helper against a fixture that installs editable build settings and an
 * opener that records each request, so a test can change settings fields and inspect what was
 * opened without reaching the desktop. The tests cover the switches derived from trimmed settings,
 * the two-line diagnostics text, which pages are opened, how the opener's check, its open answer
 * and a thrown check map to the awaited boolean, percent-encoding of mail subject and body, and
 * copying diagnostics to the clipboard.
 */
#include "data/support_links.h"

#include "support/recording_url_opener.h"
#include "support/await.h"
#include "support/override_scope.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

class SupportLinksTest : public ::testing::Test {
protected:
    // A value member; since installedSettings points the override at it, field changes made in a
    // test body are seen by the next SupportLinks call.
    SupportSettings settings = SupportSettings::ofThisBuild();
    test::RecordingUrlOpener opener;
    // Members are built in declaration order, so settings and opener exist before these scopes
    // take their addresses, and are destroyed in reverse, so the scopes go before the objects they
    // point to.
    test::OverrideScope<UrlOpener*> installedOpener{&UrlOpener::setOverride, &opener};
    test::OverrideScope<const SupportSettings*> installedSettings{&SupportSettings::setOverride, &settings};
};

// Start of every contact mail link up to the subject value; tests append the encoded subject,
// "&body=" and the encoded body.
const QString mailPrefix = QStringLiteral("mailto:support@quilra.example?subject=");

} // namespace

TEST_F(SupportLinksTest, BuildSettingsGiveTheDiagnosticsTextAndSwitches)
{
    // These expectations use the settings as shipped, so they change whenever this build's
    // configuration does.
    EXPECT_FALSE(SupportLinks::canSendInApp());
    EXPECT_TRUE(SupportLinks::hasBuyMeACoffee());
    EXPECT_EQ(SupportLinks::buyMeACoffeeUrl(), QStringLiteral("https://www.buymeacoffee.com/quilrazq"));

    // Exactly two lines: the app line is fixed, while the tail of the platform line depends on the
    // machine, so only its prefix and that more text follows are checked.
    const QStringList lines = SupportLinks::diagnosticsBlurb().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("App: Quilra ZQ Studio 1.0.0-beta.2 (Beta) (7)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Platform: linux · "))) << qPrintable(lines[1]);
    EXPECT_GT(lines[1].size(), QStringLiteral("Platform: linux · ").size());
}

TEST_F(SupportLinksTest, BlankFormIdOrHandleSwitchesTheFeatureOff)
{
    // Whitespace-only values count as blank, so values are trimmed before the emptiness check; a
    // switched-off donation link resolves false without any request reaching the opener.
    settings.feedbackFormId = QStringLiteral(" \t ");
    settings.donationHandle = QStringLiteral("  ");
    EXPECT_FALSE(SupportLinks::canSendInApp());
    EXPECT_FALSE(SupportLinks::hasBuyMeACoffee());
    EXPECT_FALSE(test::await(SupportLinks::openBuyMeACoffee()));
    EXPECT_TRUE(opener.asked.isEmpty());

    // Surrounding spaces and the trailing newline are trimmed before the handle goes into the URL,
    // so only "someone" appears in it.
    settings.feedbackFormId = QStringLiteral(" xyzzy ");
    settings.donationHandle = QStringLiteral(" someone\n");
    EXPECT_TRUE(SupportLinks::canSendInApp());
    EXPECT_EQ(SupportLinks::buyMeACoffeeUrl(), QStringLiteral("https://www.buymeacoffee.com/someone"));
    EXPECT_TRUE(test::await(SupportLinks::openBuyMeACoffee()));
    EXPECT_EQ(opener.openedTexts(), QStringList{QStringLiteral("https://www.buymeacoffee.com/someone")});
}

TEST_F(SupportLinksTest, OpensTheConfiguredPages)
{
    settings.websiteUrl = QStringLiteral("https://site.example");
    settings.privacyPolicyUrl = QStringLiteral("https://site.example/apps/studio/privacy");
    settings.socialProfileUrl = QStringLiteral("https://social.example/quilra_zq/");
    EXPECT_TRUE(test::await(SupportLinks::openWebsite()));
    EXPECT_TRUE(test::await(SupportLinks::openPrivacyPolicy()));
    EXPECT_TRUE(test::await(SupportLinks::openInstagram()));
    EXPECT_EQ(opener.openedTexts(),
              (QStringList{settings.websiteUrl, settings.privacyPolicyUrl, settings.socialProfileUrl}));
}

TEST_F(SupportLinksTest, OpenUriFollowsTheOpenersAnswers)
{
    // Each row gives the opener's capability answer, its open answer, whether the check throws,
    // the awaited result and the number of open calls recorded. A throwing check yields false
    // instead of an exception, and no open is attempted, just as when the check says no.
    const struct {
        bool canOpen, opens, throws, expected;
        int openCalls;
    } cases[] = {
        {false, true, false, false, 0}, // cannot open: no attempt
        {true, false, false, false, 1},
        {true, true, false, true, 1},
        {true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        // One opener serves all rows, so its record is cleared before each.
        opener.opened.clear();
        opener.canOpenAnswer = c.canOpen;
        opener.openAnswer = c.opens;
        opener.throwOnCheck = c.throws;
        EXPECT_EQ(test::await(SupportLinks::openUrl(QStringLiteral("https://site.example/page"))), c.expected);
        EXPECT_EQ(opener.opened.size(), c.openCalls);
    }
}

TEST_F(SupportLinksTest, ContactMailWithoutArgumentsCarriesTheDiagnostics)
{
    ASSERT_TRUE(test::await(SupportLinks::openContactMail()));
    ASSERT_EQ(opener.opened.size(), 1);
    const QString sent = opener.openedTexts()[0];
    // Subject and the first two blurb lines in encoded form; the line break becomes %0A and the
    // check stops before the machine-specific part of the platform line.
    const QString expectedStart = mailPrefix + QStringLiteral("Quilra%20ZQ%20Studio%20%E2%80%94%20Contact&body=")
                                  + QStringLiteral("App%3A%20Quilra%20ZQ%20Studio%201.0.0-beta.2%20(Beta)%20(7)%0A")
                                  + QStringLiteral("Platform%3A%20linux%20%C2%B7%20");
    EXPECT_TRUE(sent.startsWith(expectedStart)) << qPrintable(sent);
    // Decoding everything after "&body=" (6 characters long) must give back the whole blurb, so
    // the body is exactly the diagnostics text.
    EXPECT_EQ(QUrl::fromPercentEncoding(sent.mid(sent.indexOf(QStringLiteral("&body=")) + 6).toUtf8()),
              SupportLinks::diagnosticsBlurb());
}

TEST_F(SupportLinksTest, MailLinkEncodesLikeEncodeUriComponent)
{
    // Each row pairs raw text with its expected encoding, used for both subject and body: letters,
    // digits and -_.!~*'() pass through, while whitespace, reserved URL characters and non-ASCII
    // text become percent-escaped, the last as UTF-8 bytes.
    const struct {
        QString text, encoded;
    } cases[] = {
        {QStringLiteral("AZaz09-_.!~*'()"), QStringLiteral("AZaz09-_.!~*'()")},
        {QStringLiteral("a b\nc\r\td"), QStringLiteral("a%20b%0Ac%0D%09d")},
        {QStringLiteral("&=?#+/%:;,@$[]\"<>\\^`{|}"),
         QStringLiteral("%26%3D%3F%23%2B%2F%25%3A%3B%2C%40%24%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D")},
        {QStringLiteral("é€😀"), QStringLiteral("%C3%A9%E2%82%AC%F0%9F%98%80")},
    };
    for (const auto& c : cases) {
        opener.opened.clear();
        ASSERT_TRUE(test::await(SupportLinks::openContactMail(c.text, c.text)));
        EXPECT_EQ(opener.openedTexts(), QStringList{mailPrefix + c.encoded + QStringLiteral("&body=") + c.encoded});
    }
}

TEST_F(SupportLinksTest, CopiesTheDiagnosticsAsPlainText)
{
    // Seeding the clipboard first shows that the copy replaced its content.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    test::await(SupportLinks::copyDiagnostics());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SupportLinks::diagnosticsBlurb());
}
