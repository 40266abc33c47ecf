/*
 * Checks DesktopUrlOpener against the entries installed by XdgFixture: a scheme no entry handles
 * can be neither checked nor opened, while a mailto URL goes to the entry set as the default
 * mailto handler.
 */
#include "platform/desktop/url_opener.h"

#include "platform/desktop/xdg_fixture.h"
#include "support/await.h"
#include "support/environment.h"

#include <gtest/gtest.h>

using namespace quilra;

TEST(DesktopUrlOpener, OpensThroughTheDefaultHandlerOfTheScheme)
{
    test::XdgFixture* xdg = test::XdgFixture::instance();
    if (!xdg)
        QUILRA_SKIP_OR_FAIL_IN_CI("GLib read the XDG folders before the fixture was installed");
    xdg->clearRecords();
    DesktopUrlOpener opener;
    // The query carries percent escapes, quotes and parentheses; the record must equal this
    // string, so the URL has to reach the handler unchanged.
    const QString mail = QStringLiteral("mailto:support@quilra.example?subject=A%20b&body=x%0Ay%26z%C3%A9'()");

    EXPECT_FALSE(test::await(opener.canOpen(QUrl(QStringLiteral("quilra-no-such-scheme:thing")))));
    EXPECT_FALSE(test::await(opener.open(QUrl(QStringLiteral("quilra-no-such-scheme:thing")))));
    EXPECT_TRUE(test::await(opener.canOpen(QUrl(mail))));
    EXPECT_TRUE(test::await(opener.open(QUrl(mail))));
    EXPECT_EQ(xdg->waitForLaunch(QStringLiteral("mail")), QStringList{mail});
}
