/*
 * These tests push a page over a host that holds a button. The page must fill the host and follow
 * its resizes, disable the content and take the focus. When the page is hidden or deleted, the
 * content is enabled again, gets the focus back, and coveredChanged reports false. Content that
 * was disabled beforehand stays disabled. Destroying the host while a page is up deletes the page.
 */
#include "widgets/full_window_host.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quilra {
namespace {

class HostWithContent : public FullWindowHost {
public:
    HostWithContent()
    {
        auto* layout = new QVBoxLayout(this);
        // The button is created without a parent; addWidget reparents it to the host.
        content = new QPushButton(QStringLiteral("Beneath"));
        layout->addWidget(content);
        resize(400, 300);
    }
    QPushButton* content;
};

TEST(FullWindowHostTest, APageCoversDisablesAndTakesTheFocusOfTheContentUntilItLeaves)
{
    const struct {
        const char* name;
        bool destroy; // else hidden
    } cases[] = {{"hidden", false}, {"destroyed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostWithContent host;
        // Before the content in the window's chain: where Qt sends the focus of a page that hides.
        auto* first = new QPushButton(QStringLiteral("First"));
        // Inserting at index 0 puts First ahead of the content in the focus chain. The test can
        // then tell the host's focus restore from Qt's default.
        static_cast<QVBoxLayout*>(host.layout())->insertWidget(0, first);
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        host.content->setFocus(Qt::TabFocusReason);
        // The spy starts after the content has the focus and before the push. It therefore counts
        // only the push (true) and the leave (false).
        QSignalSpy covered(&host, &FullWindowHost::coveredChanged);
        auto* page = new QPushButton(QStringLiteral("Page"));
        host.push(page);
        EXPECT_EQ(FullWindowHost::of(page), &host);
        EXPECT_EQ(page->geometry(), host.rect());
        EXPECT_FALSE(host.content->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), page);
        host.resize(500, 320);
        EXPECT_EQ(page->geometry(), host.rect());

        if (c.destroy)
            delete page;
        else
            page->hide();
        EXPECT_TRUE(host.content->isEnabled());
        EXPECT_FALSE(host.covered());
        ASSERT_EQ(covered.count(), 2);
        EXPECT_FALSE(covered.at(1).at(0).toBool());
        // Back where it was beneath.
        EXPECT_EQ(QApplication::focusWidget(), host.content);
        // In the hidden case the page still exists, so it is deleted here and each iteration ends
        // without one.
        if (!c.destroy)
            delete page;
    }
}

TEST(FullWindowHostTest, ContentDisabledOnItsOwnStaysDisabled)
{
    HostWithContent host;
    host.content->setEnabled(false);
    auto* page = new QWidget;
    host.push(page);
    page->hide();
    EXPECT_FALSE(host.content->isEnabled());
    delete page;
}

TEST(FullWindowHostTest, AHostClosedWithAPageUpTakesItAlong)
{
    auto host = std::make_unique<HostWithContent>();
    host->show();
    QPointer<QWidget> page = new QWidget;
    host->push(page);
    host.reset();
    // The QPointer turns null only once the page is deleted, so this shows that destroying the
    // host took the page with it.
    EXPECT_TRUE(page.isNull());
}

} // namespace
} // namespace quilra
