/*
 * Tests the timing and staleness rules for derived work on the shown photo: adjusted previews,
 * histograms, working-copy thumbnails and settings saves. The manual clock drives each debounce
 * timer, and held fake workers finish in whatever order a test picks. Each test then checks that
 * only the newest request for the current photo reaches the screen. One test routes a RAW photo
 * through a messenger so the test can answer each render by hand.
 */
#include "features/workspace/workspace_fixture.h"

#include "data/platform_raw_decode.h"
#include "platform/channel/messenger.h"
#include "support/override_scope.h"

#include <gmock/gmock.h>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// An adjustment whose only change is sharpness, which the tests treat as needing pixel work,
// unlike exposure.
AdjustConfig sharpened(double amount)
{
    AdjustConfig config;
    config.sharpness = amount;
    return config;
}

class WorkspacePreviewTest : public WorkspaceTest {
protected:
    // One photo open and decoded, its first histogram counted, the worker records cleared.
    WorkspaceController& openOne()
    {
        WorkspaceController& c = make();
        open({photo(QStringLiteral("a.jpg"), "photo a")});
        // Advancing the clock lets the timers started by the opening fire before the worker
        // records are cleared.
        clock.advance(1000ms);
        clearCalls();
        return c;
    }
    void clearCalls()
    {
        fakes.adjustedPreview.calls.clear();
        fakes.histogram.calls.clear();
        fakes.decode.calls.clear();
        fakes.thumbnail.calls.clear();
    }
    // Reads the sharpness back out of the JSON adjustment a worker received.
    double sharpnessOf(const PixelRequest& r) { return r.adjust.at("sharpness").get<double>(); }
};

} // namespace

TEST_F(WorkspacePreviewTest, TimersRunFromTheLastChange)
{
    WorkspaceController& c = openOne();
    SettingsStore settings = store();
    // Changes at t0 and t0 + 100 ms. Each timer restarts from the later one, so the histogram is
    // due at 100 + 180 = 280, the preview at 100 + 220 = 320 and the save at 100 + 450 = 550.
    const auto t0 = clock.now();
    await(c.updateAdjust(sharpened(0.3)));
    clock.advance(100ms);
    await(c.updateAdjust(sharpened(0.5)));

    clock.advance(t0 + 279ms - clock.now());
    EXPECT_EQ(fakes.histogram.count(), 0u);
    clock.advance(1ms);
    ASSERT_EQ(fakes.histogram.count(), 1u) << "histogram at 280";
    EXPECT_EQ(fakes.histogram.request(0).bytes, "thumb:photo a");
    // The histogram is counted on the working-copy thumbnail at edge 480, while the preview below
    // uses the photo's own bytes at edge 1600.
    EXPECT_EQ(fakes.histogram.request(0).maxEdge, 480);
    EXPECT_DOUBLE_EQ(sharpnessOf(fakes.histogram.request(0)), 0.5);
    EXPECT_EQ(c.currentHistogram(), markedHistogram(QByteArray("thumb:photo a").size()));

    clock.advance(t0 + 319ms - clock.now());
    EXPECT_EQ(fakes.adjustedPreview.count(), 0u);
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return fakes.adjustedPreview.count() == 1; })) << "preview at 320";
    EXPECT_EQ(fakes.adjustedPreview.request(0).bytes, "photo a");
    EXPECT_EQ(fakes.adjustedPreview.request(0).maxEdge, 1600);
    EXPECT_DOUBLE_EQ(sharpnessOf(fakes.adjustedPreview.request(0)), 0.5);
    ASSERT_TRUE(runUntil([&] { return sourceOf(c.previewImage()) == QStringLiteral("adjusted:photo a"); }));
    EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("photo a"));

    // One save, of the last value, 450 ms after the last change.
    clock.advance(t0 + 451ms - clock.now());
    EXPECT_TRUE(settings.adjust().isNeutral()) << "saved 450 ms after the first change";
    clock.advance(t0 + 549ms - clock.now());
    EXPECT_TRUE(settings.adjust().isNeutral());
    clock.advance(1ms);
    ASSERT_TRUE(runUntil([&] { return settings.adjust() == sharpened(0.5); }));
    // The repeated change produced one preview request in all.
    EXPECT_EQ(fakes.adjustedPreview.count(), 1u);
}

TEST_F(WorkspacePreviewTest, ChangeToNoPixelWorkDropsThePreviewAtOnceAndIgnoresALateOne)
{
    WorkspaceController& c = openOne();
    fakes.adjustedPreview.hold = true;
    await(c.updateAdjust(sharpened(0.5)));
    clock.advance(220ms);
    ASSERT_TRUE(runUntil([&] { return fakes.adjustedPreview.count() == 1; }));

    AdjustConfig canvasOnly;
    canvasOnly.exposure = 0.5;
    // Exposure alone needs no pixel work, so the controller shows the base image at once instead
    // of waiting for a preview.
    await(c.updateAdjust(canvasOnly));
    EXPECT_EQ(c.previewImage().cacheKey(), c.baseImage().cacheKey());
    fakes.adjustedPreview.release(0);
    settle();
    EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("photo a"));
    clock.advance(1000ms);
    // The held preview is ignored when it arrives, and no new one is requested later.
    EXPECT_EQ(fakes.adjustedPreview.count(), 1u);
}

TEST_F(WorkspacePreviewTest, AppendWithPixelAdjustmentsPreviewsWithoutWaiting)
{
    WorkspaceController& c = openOne();
    await(c.updateAdjust(sharpened(0.5)));
    clearCalls();
    // With pixel adjustments in force, the appended photo's preview is asked for right away rather
    // than after the timer.
    await(c.addDropped({photo(QStringLiteral("b.jpg"), "photo b")}));
    ASSERT_EQ(fakes.adjustedPreview.count(), 1u);
    EXPECT_EQ(fakes.adjustedPreview.request(0).bytes, "photo b");
    EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("adjusted:photo b"));
}

TEST_F(WorkspacePreviewTest, LatestRequestWinsWhateverOrderTheWorkersFinishIn)
{
    for (const bool histogram : {false, true}) {
        WorkspaceController& c = openOne();
        auto requests = [&] { return histogram ? fakes.histogram.count() : fakes.adjustedPreview.count(); };
        (histogram ? fakes.histogram.hold : fakes.adjustedPreview.hold) = true;
        // Each delay exceeds that worker's debounce (histogram 180 ms, preview 220 ms), so each
        // change sends its own request.
        const auto delay = histogram ? 180ms : 220ms;
        await(c.updateAdjust(sharpened(0.3)));
        clock.advance(delay);
        await(c.updateAdjust(sharpened(0.6)));
        clock.advance(delay);
        ASSERT_TRUE(runUntil([&] { return requests() == 2; })) << histogram;

        if (histogram) {
            // Answers arrive newest first, so whichever result is applied last, only the newest
            // request may be shown.
            fakes.histogram.release(1, markedHistogram(2));
            fakes.histogram.release(0, markedHistogram(1));
            EXPECT_EQ(c.currentHistogram(), markedHistogram(2));
        } else {
            fakes.adjustedPreview.release(1, "adjusted:second");
            fakes.adjustedPreview.release(0, "adjusted:first");
            settle();
            EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("adjusted:second"));
        }
        fakes.histogram.hold = fakes.adjustedPreview.hold = false;
        // Hold flags are cleared first so the next iteration's fresh controller gets immediate
        // answers.
        controller.reset();
        clearCalls();
    }
}

TEST_F(WorkspacePreviewTest, EarlierDecodeFinishingLastKeepsNothing)
{
    for (const bool holdThumbnail : {false, true}) {
        WorkspaceController& c = make();
        open(photos(3));
        clearCalls();
        auto heldCount = [&] { return holdThumbnail ? fakes.thumbnail.count() : fakes.decode.count(); };
        // Each iteration holds either the decode or the thumbnail, then completes the two
        // selections in reverse order.
        auto release = [&](std::size_t i) { holdThumbnail ? fakes.thumbnail.release(i) : fakes.decode.release(i); };
        (holdThumbnail ? fakes.thumbnail.hold : fakes.decode.hold) = true;

        Started<void> first = start(c.selectPhoto(1));
        ASSERT_TRUE(runUntil([&] { return heldCount() == 1; }));
        Started<void> second = start(c.selectPhoto(2));
        ASSERT_TRUE(runUntil([&] { return heldCount() == 2; }));
        release(1);
        ASSERT_TRUE(runUntil([&] { return second.done(); }));
        release(0);
        ASSERT_TRUE(runUntil([&] { return first.done(); }));

        EXPECT_EQ(c.index(), 2);
        EXPECT_EQ(sourceOf(c.baseImage()), QStringLiteral("photo 2")) << holdThumbnail;
        EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("photo 2")) << holdThumbnail;
        EXPECT_EQ(c.thumbBytes(), QByteArray("thumb:photo 2")) << holdThumbnail;
        fakes.decode.hold = fakes.thumbnail.hold = false;
        controller.reset();
    }
}

TEST_F(WorkspacePreviewTest, PhotoChangeDuringASlowHistogramReadDropsTheOldHistogram)
{
    // The host renders the RAW photo; the test answers each render when it likes.
    Messenger messenger;
    std::vector<Reply> renders;
    // Only `decodeToPng` replies are kept for the test to answer; every other method on the
    // channel succeeds at once with an empty map.
    messenger.setHandler(QString::fromUtf8(PlatformRawDecode::channelName), [&](const MethodCall& call, Reply reply) {
        if (call.method == QStringLiteral("decodeToPng"))
            renders.push_back(reply);
        else
            reply.success(ValueMap{});
    });
    test::OverrideScope installed{&PlatformRawDecode::setMessenger, &messenger};

    WorkspaceController& c = make();
    // The thumbnail worker always throws, so no working copy exists and `thumbBytes` stays empty.
    fakes.thumbnail.answer = [](const PixelRequest&) -> QByteArray { throw std::runtime_error("no working copy"); };
    Started<void> opening = start(
        c.openPaths({photo(QStringLiteral("a.nef"), "raw a"), photo(QStringLiteral("b.jpg"), "photo b")}, 0));
    ASSERT_TRUE(runUntil([&] { return renders.size() == 1; }));
    renders[0].success(QByteArray("png a"));
    ASSERT_TRUE(runUntil([&] { return opening.done(); }));
    ASSERT_EQ(sourceOf(c.baseImage()), QStringLiteral("png a"));
    ASSERT_EQ(c.thumbBytes(), std::nullopt);

    // Without a working copy the histogram renders the photo again; the photo changes meanwhile.
    clock.advance(180ms);
    // The histogram timer fires after 180 ms and, lacking a working copy, asks the host for a
    // second render.
    ASSERT_TRUE(runUntil([&] { return renders.size() == 2; }));
    await(c.selectPhoto(1));
    // This render answers for photo a after photo b is already selected, so it must not be
    // counted.
    renders[1].success(QByteArray("png a"));
    settle();
    for (const auto& call : fakes.histogram.calls)
        EXPECT_NE(call.request.bytes, "png a") << "the first photo's histogram was counted after the change";
    EXPECT_EQ(c.currentHistogram(), std::nullopt);

    clock.advance(180ms);
    // The thumbnail still fails for b.jpg, so its histogram is counted from the photo's own bytes,
    // and the marker is the length of "photo b".
    EXPECT_EQ(c.currentHistogram(), markedHistogram(QByteArray("photo b").size()));
}

TEST_F(WorkspacePreviewTest, ReplacingOpenMakesPreviewsInFlightStaleAtOnce)
{
    WorkspaceController& c = make();
    open({photo(QStringLiteral("a.jpg"), "photo a")});
    fakes.adjustedPreview.hold = true;
    await(c.updateAdjust(sharpened(0.5)));
    clock.advance(220ms);
    ASSERT_TRUE(runUntil([&] { return fakes.adjustedPreview.count() == 1; }));
    await(c.updateAdjust(sharpened(0.6)));
    // Three timers run after the change: preview, histogram and save.
    ASSERT_EQ(clock.pendingCount(), 3) << "preview, histogram and save timers";

    // The replacing open has not shown its photo yet when the old preview arrives; the held
    // decode keeps it from getting that far however fast its file reads finish.
    fakes.decode.hold = true;
    const std::size_t decodes = fakes.decode.count();
    Started<void> opening = start(c.openPaths({photo(QStringLiteral("b.jpg"), "photo b")}, 0));
    // Starting the replacing open cancels the preview and histogram timers at once, and only the
    // save is left.
    EXPECT_EQ(clock.pendingCount(), 1) << "only the save timer may still run";
    fakes.adjustedPreview.release(0);
    // The stale preview is dropped, and the screen stays empty until the new photo decodes.
    EXPECT_TRUE(c.previewImage().isNull()) << "the old photo's preview showed under the new one";
    ASSERT_TRUE(runUntil([&] { return fakes.decode.count() == decodes + 1; }));
    EXPECT_TRUE(c.previewImage().isNull());
    fakes.decode.release(decodes);
    ASSERT_TRUE(runUntil([&] { return opening.done(); }));
    EXPECT_EQ(sourceOf(c.previewImage()), QStringLiteral("photo b"));
}
