// Library operations the screen starts without awaiting them, and a settings file that
// could not be used at start.

#include "library_test_fixture.h"

#include <atomic>

using namespace quilra;
using quilra::test::await;

namespace {

// Lets a test make every settings write throw "disk full" by setting failing.
class LibraryFailureTest : public quilra::test::LibraryControllerTest {
protected:
    void SetUp() override
    {
        LibraryControllerTest::SetUp();
        // The hook runs on each settings write. It is installed after the base SetUp, and failing
        // starts false, so writes before a test sets it succeed.
        SettingsStore::setWriterHook([this](const QString&) {
            if (failing)
                throw SettingsError("disk full");
        });
    }
    void TearDown() override
    {
        // Removed before the base TearDown, since the hook captures this.
        SettingsStore::setWriterHook(nullptr);
        LibraryControllerTest::TearDown();
    }
    std::atomic<bool> failing{false};
};

} // namespace

// Starts each operation with run(), which does not await it. A settings write failure shows the
// store's message without the run() label, notifies exactly once, and leaves the controller
// matching what the store holds.
TEST_F(LibraryFailureTest, AFailedWriteIsShownOnceAndTheStateIsWhatTheStoreHolds)
{
    LibraryController& c = make();
    const QString place = root.mkdir(QStringLiteral("trip"));
    open(place, true);
    failing = true;

    struct Case {
        const char* what;
        std::function<QCoro::Task<>()> start;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"last application", [&] { return c.setLastOpenWithApp(QStringLiteral("Darktable")); },
         [&] { EXPECT_EQ(c.lastOpenWithApp(), QStringLiteral("Darktable")); }},
        {"remove place", [&] { return c.removePlace(place); },
         [&] {
             EXPECT_TRUE(c.places().isEmpty());
             EXPECT_EQ(store->libraryPlaces(), c.places());
             EXPECT_FALSE(c.treeChildren().contains(place));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        notifications = 0;
        c.run(k.start(), "Could not change the library");
        ASSERT_TRUE(quilra::test::runUntil([&] { return c.error().has_value(); }));
        // The extra wait gives a second notification time to arrive before the count is checked.
        quilra::test::spinFor(std::chrono::milliseconds(30));
        EXPECT_EQ(c.error(), QStringLiteral("Could not save settings: disk full"));
        EXPECT_EQ(notifications, 1);
        k.check();
    }

    // Other failures name the operation.
    auto failingTask = []() -> QCoro::Task<> {
        throw std::runtime_error("no file manager");
        co_return;
    };
    // Any other failure is shown as the run() label, then ": ", then the exception text.
    c.run(failingTask(), "Could not reveal the photo");
    ASSERT_TRUE(quilra::test::runUntil(
        [&] { return c.error() == QStringLiteral("Could not reveal the photo: no file manager"); }));
}

// The settings file is over the size limit, so at start it is set aside under its name plus
// ".bad". The error names that file, and the last path written in it is not reopened.
TEST_F(LibraryFailureTest, ASettingsFileSetAsideAtStartIsShownInTheBanner)
{
    const QString file = prefs.file(QStringLiteral("huge/settings.ini"));
    prefs.write(QStringLiteral("huge/settings.ini"),
                "[quilra_zq]\nlibrary_last_path=/photos\nfiller=" + QByteArray(SettingsStore::maxFileBytes, 'x'));
    SettingsStore::setStoreFile(file);
    store.emplace(await(SettingsStore::load()));
    LibraryController& c = make();
    await(c.init());
    ASSERT_TRUE(c.error());
    EXPECT_TRUE(c.error()->contains(file + QStringLiteral(".bad"))) << c.error()->toStdString();
    EXPECT_EQ(c.status(), QStringLiteral("Open a folder to browse"));
    EXPECT_EQ(c.currentPath(), std::nullopt);
}
