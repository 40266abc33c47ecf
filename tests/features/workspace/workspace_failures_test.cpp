// Operations the screens start without awaiting them: what a failed settings write shows,
// how often listeners hear of it, and what state it leaves.

#include "features/workspace/workspace_fixture.h"

#include <QDir>

#include <atomic>
#include <functional>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// Fails every settings write while `failing` is set.
struct FailingWrites {
    // Installs a global writer hook that counts every settings write attempt and throws
    // SettingsError while failing is set; since it is a fixture member, every test in this file
    // runs with it.
    FailingWrites()
    {
        SettingsStore::setWriterHook([this](const QString&) {
            ++writes;
            if (failing)
                throw SettingsError("disk full");
        });
    }
    // Removing the hook lets later tests write normally.
    ~FailingWrites() { SettingsStore::setWriterHook(nullptr); }
    // The test thread sets and reads these while the hook updates them, so both are atomics.
    std::atomic<bool> failing{false};
    std::atomic<int> writes{0};
};

class WorkspaceFailureTest : public WorkspaceTest {
protected:
    // What a fresh start would read from the file.
    SettingsStore reloaded()
    {
        SettingsStore::resetHandle();
        return store();
    }
    FailingWrites writes;
};

} // namespace

TEST_F(WorkspaceFailureTest, AFailedWriteIsShownOnceAndTheStateIsWhatTheStoreHolds)
{
    WorkspaceController& c = make();
    open({photo(QStringLiteral("a.jpg"), "photo a")});
    const QString folder = dir.mkdir(QStringLiteral("exports"));
    chooser.folder = folder;

    // Each case names a settings change, starts it as a task, and checks the resulting state
    // against a store loaded afresh.
    struct Case {
        const char* what;
        std::function<QCoro::Task<>()> start;
        // The controller's state equals the store's copy, and derived state follows it.
        std::function<void(const SettingsStore&)> check;
    };
    const Case cases[] = {
        {"crop",
         [&] {
             CropConfig k = c.crop();
             k.zoom = 2;
             return c.updateCrop(k);
         },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.crop().zoom, 2);
             EXPECT_EQ(s.crop(), c.crop());
         }},
        {"caption",
         [&] {
             OverlayConfig k = c.overlay();
             k.notes = QStringLiteral("Kept");
             return c.updateOverlay(k);
         },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.overlay().notes, QStringLiteral("Kept"));
             EXPECT_EQ(s.overlay(), c.overlay());
         }},
        {"built-in logo", [&] { return c.useBundledWatermark(); },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.watermark().source, WatermarkSource::bundled);
             EXPECT_EQ(s.watermark(), c.watermark());
             EXPECT_FALSE(c.watermarkImage().isNull()) << "the logo follows the choice";
         }},
        {"placement",
         [&] {
             WatermarkConfig k = c.watermark();
             k.opacity = 0.4;
             return c.updateWatermark(k);
         },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.watermark().opacity, 0.4);
             EXPECT_EQ(s.watermark(), c.watermark());
         }},
        {"no logo", [&] { return c.clearWatermark(); },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.watermark().source, WatermarkSource::none);
             EXPECT_EQ(s.watermark(), c.watermark());
             EXPECT_TRUE(c.watermarkImage().isNull());
         }},
        {"destination", [&] { return c.pickDestination(); },
         [&](const SettingsStore& s) {
             EXPECT_EQ(c.destinationDir(), folder);
             EXPECT_EQ(s.destinationDir(), folder);
         }},
    };
    // Every case below runs while all writes fail.
    writes.failing = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Waiting for idle workers first keeps earlier writes from being counted against this
        // case.
        settle();
        notifications = 0;
        const int before = writes.writes;
        // The task is started without awaiting it; the expected error below uses the settings-save
        // prefix rather than the label given here.
        c.run(k.start(), "Could not change the settings");
        // Waits until both an error is present and at least one new write has been attempted.
        ASSERT_TRUE(runUntil([&] { return c.error().has_value() && writes.writes > before; }));
        // A short extra spin catches any late notifications before the count is checked.
        spinFor(30ms);
        EXPECT_EQ(notifications, 2) << "the change before its write, then the failure";
        EXPECT_EQ(c.error(), QStringLiteral("Could not save settings: disk full"));
        k.check(store());
        // Reopening the photo clears the error before the next case starts.
        open({photo(QStringLiteral("a.jpg"), "photo a")}); // clears the error
    }

    // What failed to be written goes with the next write.
    writes.failing = false;
    // An unchanged overlay still triggers a write, and that write must carry every change whose
    // earlier write failed; each check below matches a value from one of the cases.
    await(c.updateOverlay(c.overlay()));
    const SettingsStore file = reloaded();
    EXPECT_EQ(file.crop().zoom, 2);
    EXPECT_EQ(file.overlay().notes, QStringLiteral("Kept"));
    EXPECT_EQ(file.watermark().source, WatermarkSource::none);
    EXPECT_EQ(file.watermark().opacity, 0.4);
    EXPECT_EQ(file.destinationDir(), folder);
}

TEST_F(WorkspaceFailureTest, OtherFailuresNameTheOperation)
{
    WorkspaceController& c = make();
    // The co_return makes the lambda a coroutine, so the throw is captured inside the task that
    // run() receives, not thrown at the call.
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("no such logo");
        co_return;
    };
    c.run(failing(), "Could not rename the logo");
    ASSERT_TRUE(runUntil([&] { return c.error().has_value(); }));
    // The error reads as the given label, ": ", then the exception message.
    EXPECT_EQ(c.error(), QStringLiteral("Could not rename the logo: no such logo"));
    EXPECT_EQ(notifications, 1);
}

TEST_F(WorkspaceFailureTest, ADragNotifiesEveryStepAtOnceAndItsFailedWritesOnce)
{
    WorkspaceController& c = make();
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        writes.failing = failing;
        settle();
        notifications = 0;
        const int before = writes.writes;
        CropConfig k = c.crop();
        for (int i = 0; i < 200; ++i) {
            // centerX cycles through 0, 0.01 … 0.99 twice; the last step, i = 199, gives 99 / 100
            // = 0.99.
            k.centerX = (i % 100) / 100.0;
            c.run(c.updateCrop(k), "Could not crop");
            EXPECT_EQ(notifications, i + 1) << "every step is heard before anything is written";
        }
        EXPECT_EQ(c.crop().centerX, 0.99);
        // The first step's write, then one for all the steps made while it ran.
        ASSERT_TRUE(runUntil([&] { return writes.writes - before >= 2 && (!failing || c.error()); }));
        spinFor(30ms);
        // Exactly two writes for 200 steps: the steps made while the first write ran are merged
        // into one later write.
        EXPECT_EQ(writes.writes - before, 2);
        // When failing, one notification is added for the failure, shared by both failed writes.
        EXPECT_EQ(notifications, failing ? 201 : 200);
        EXPECT_EQ(c.error().has_value(), failing);
        EXPECT_EQ(c.crop().centerX, 0.99) << "a failed write undoes nothing";
        open({photo(QStringLiteral("a.jpg"), "photo a")}); // clears the error
    }
    writes.failing = false;
    // A successful write stores the drag's final position.
    await(c.updateCrop(c.crop()));
    EXPECT_EQ(reloaded().crop().centerX, 0.99);
}

TEST_F(WorkspaceFailureTest, APlacementChangeDuringALogoDecodeKeepsTheChosenLogo)
{
    // Logo A is a saved file; the user chooses the built-in logo B.
    const WatermarkConfig logoA = WatermarkConfig{}.copyWith(
        {.source = WatermarkSource::file,
         .filePath = dir.write(QStringLiteral("support/watermarks/library/a.png"), "logo a"),
         .libraryId = QStringLiteral("a")});
    // Logo A is saved before the controller is made, so the controller starts with A.
    SettingsStore settings = store();
    await(settings.saveWatermark(logoA));
    WorkspaceController& c = make();
    open({photo(QStringLiteral("a.jpg"), "photo a")});
    ASSERT_EQ(c.watermark().libraryId, QStringLiteral("a"));

    // Holding the decode keeps the bundled logo choice unfinished while the tick below arrives.
    fakes.decodeWatermark.hold = true;
    // The new decode request will have this index.
    const std::size_t decodes = fakes.decodeWatermark.count();
    Started<void> choosing = start(c.useBundledWatermark());
    ASSERT_TRUE(runUntil([&] { return fakes.decodeWatermark.count() == decodes + 1; }));

    // A slider tick that still carries A's settings, before B has decoded.
    WatermarkConfig tick = logoA;
    tick.widthFraction = 0.3;
    tick.opacity = 0.5;
    // The tick still carries A's source, path and library id, along with new size and opacity
    // values.
    await(c.updateWatermark(tick));
    fakes.decodeWatermark.hold = false;
    // hold is turned off first, so any later decode answers at once.
    fakes.decodeWatermark.release(decodes);
    ASSERT_TRUE(runUntil([&] { return choosing.done(); }));

    // The controller, the store and the file on disk must all agree: B's source and id, no file
    // path, and the tick's size and opacity.
    for (const WatermarkConfig& w : {c.watermark(), store().watermark(), reloaded().watermark()}) {
        EXPECT_EQ(w.source, WatermarkSource::bundled);
        EXPECT_EQ(w.libraryId, QStringLiteral("bundled"));
        EXPECT_EQ(w.filePath, std::nullopt);
        EXPECT_EQ(w.widthFraction, 0.3);
        EXPECT_EQ(w.opacity, 0.5);
    }
    await(c.exportCurrent());
    ASSERT_EQ(fakes.composeJpeg.count(), 1u);
    EXPECT_EQ(fakes.composeJpeg.request(0).watermark.source, WatermarkSource::bundled);
}

TEST_F(WorkspaceFailureTest, AFailedIndexWriteLeavesTheListingAsTheStoreHoldsIt)
{
    // A folder where the index file belongs: no index write can succeed.
    dir.mkdir(QStringLiteral("support/watermarks/library/library.json"));
    WorkspaceController& c = make();
    chooser.files = {QUrl::fromLocalFile(dir.write(QStringLiteral("logos/studio.png"), "studio logo"))};
    // The logo is copied, but writing the index fails; the error is set, yet the logo is still
    // listed.
    await(c.pickWatermark());
    ASSERT_TRUE(c.error());
    ASSERT_EQ(c.watermarkLibrary().size(), 1) << "the copied logo is listed as the store keeps it";
    const QString id = c.watermarkLibrary().front().id;

    notifications = 0;
    // The rename's index write also fails: exactly one notification, and the listing shows the new
    // name anyway.
    c.run(c.renameWatermarkLibrary(id, QStringLiteral("Studio")), "Could not rename the logo");
    ASSERT_TRUE(runUntil([&] { return notifications > 0; }));
    spinFor(30ms);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(c.error()->startsWith(QStringLiteral("Could not rename the logo: "))) << c.error()->toStdString();
    EXPECT_EQ(c.watermarkLibrary().front().name, QStringLiteral("Studio"));
}
