// Fast drags in the editor against a settings file that takes 30 ms to write: every step is
// shown at once and the drag moves its setting by exactly the pointer's travel.
#include "features/workspace/workspace_fixture.h"

#include "features/workspace/tab_test_support.h"
#include "features/workspace/workspace_screen.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QThread>

#include <functional>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// Fifty moves three milliseconds apart give a drag of about 150 ms. Each write takes 30 ms, so
// writes are still running while moves arrive.
constexpr int dragSteps = 50;
constexpr auto stepGap = 3ms;

// Every store write is counted and slowed by 30 ms through the writer hook. The destructor removes
// the hook so later tests write at normal speed.
class SlowStoreDragTest : public WorkspaceTest {
protected:
    SlowStoreDragTest()
    {
        SettingsStore::setWriterHook([this](const QString&) {
            ++writes;
            QThread::msleep(30);
        });
    }
    ~SlowStoreDragTest() override { SettingsStore::setWriterHook(nullptr); }

    // The editor on one photo with `tool` open.
    QWidget* openEditor(int tool, const char* body)
    {
        // Builds a 1000 by 800 screen and opens one photo. It waits for the preview, then clicks
        // the rail cell named after the tool number.
        WorkspaceController& c = make();
        screen = std::make_unique<WorkspaceScreen>(c);
        screen->resize(1000, 800);
        screen->show();
        open({photo(QStringLiteral("a.jpg"), "photo a")});
        EXPECT_TRUE(runUntil([&] { return !c.previewImage().isNull(); }));
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("toolRailCell%1").arg(tool)), Qt::LeftButton);
        QWidget* tab = nullptr;
        // The tab is found and shown asynchronously, so the test polls until it is visible. The
        // result is null if that never happens.
        EXPECT_TRUE(runUntil([&] {
            tab = screen->findChild<QWidget*>(QString::fromLatin1(body));
            return tab && tab->isVisible();
        }));
        return tab;
    }

    static void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The global position is mapped from the widget point so handlers that read either
        // coordinate see the same spot.
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Presses at `from`, moves to `to` in `steps` moves `stepGap` apart (the event loop runs
    // between them), releases there. `eachStep` runs after every move.
    static void drag(QWidget* w, QPointF from, QPointF to, int steps, const std::function<void()>& eachStep = {})
    {
        mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            // qWait runs the event loop, letting queued updates and writes interleave with the
            // moves.
            QTest::qWait(int(stepGap.count()));
            // Move i lands at the fraction i/steps of the way, so the last move is exactly at `to`
            // and no travel is lost to rounding.
            mouse(w, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::NoButton, Qt::LeftButton);
            if (eachStep)
                eachStep();
        }
        mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // What the file holds once every write has ended, as the next start reads it.
    SettingsStore onDisk()
    {
        // Drops the cached handle so store() reads the file again.
        SettingsStore::resetHandle();
        return store();
    }

    std::atomic<int> writes{0};
    std::unique_ptr<WorkspaceScreen> screen;
};

} // namespace

TEST_F(SlowStoreDragTest, ACropPanMovesTheFrameByThePointersWholeTravel)
{
    openEditor(cropToolId, "cropTab");
    WorkspaceController& c = *controller;
    // A free crop rectangle from 0.2 to 0.6 on both axes.
    const CropConfig start = CropConfig{}.copyWith(
        {.preset = CropAspectPreset::free, .freeLeft = 0.2, .freeTop = 0.2, .freeWidth = 0.4, .freeHeight = 0.4});
    auto* canvas = screen->findChild<QWidget*>(QStringLiteral("previewCanvas"));
    ASSERT_NE(canvas, nullptr);
    const QPointF from = QRectF(canvas->rect()).center();
    const QPointF to = from + QPointF(100, 50);

    // The same travel in one move: where the frame must end.
    await(c.updateCrop(start));
    // A one-move drag gives the reference end position.
    drag(canvas, from, to, 1);
    const CropConfig oneMove = c.crop();
    // Guards against a press that missed the frame, which would make both drags trivially equal.
    ASSERT_GT(oneMove.freeLeft, start.freeLeft + 0.05) << "the press did not pan";

    await(c.updateCrop(start));
    // settle lets the reset's write finish before the test counts writes.
    settle();
    const int before = writes;
    drag(canvas, from, to, dragSteps);
    // The 50-step drag must end within 1e-9 of the one-move result, so no step was dropped or
    // applied twice while writes lagged.
    EXPECT_NEAR(c.crop().freeLeft, oneMove.freeLeft, 1e-9);
    EXPECT_NEAR(c.crop().freeTop, oneMove.freeTop, 1e-9);
    // The width is unchanged: a pan moves the frame without resizing it.
    EXPECT_EQ(c.crop().freeWidth, start.freeWidth);
    EXPECT_GT(writes, before) << "the drag went to the file";
    const CropConfig stored = onDisk().crop();
    EXPECT_NEAR(stored.freeLeft, oneMove.freeLeft, 1e-9);
    EXPECT_NEAR(stored.freeTop, oneMove.freeTop, 1e-9);
}

TEST_F(SlowStoreDragTest, SliderDragsFollowThePointerAtEveryStep)
{
    struct Case {
        int tool;
        const char* body;
        const char* slider;
        double from;
        double to;
        std::function<void(WorkspaceController&)> prepare;
        std::function<double(const WorkspaceController&)> value;
        std::function<double(const SettingsStore&)> stored;
    };
    const CropConfig square = CropConfig{}.copyWith({.preset = CropAspectPreset::instagramSquare});
    // The crop case switches to the square preset first, and the watermark cases select the
    // bundled logo first. The caption cases need no preparation.
    const Case cases[] = {
        {cropToolId, "cropTab", "cropZoom", 1.2, 3.8, [&](WorkspaceController& c) { await(c.updateCrop(square)); },
         [](const WorkspaceController& c) { return c.crop().zoom; }, [](const SettingsStore& s) { return s.crop().zoom; }},
        {captionToolId, "overlayTab", "overlayOpacity", 0.1, 0.9, {},
         [](const WorkspaceController& c) { return c.overlay().captionOpacity; },
         [](const SettingsStore& s) { return s.overlay().captionOpacity; }},
        {captionToolId, "overlayTab", "overlaySize", 0.012, 0.03, {},
         [](const WorkspaceController& c) { return c.overlay().fontScale; },
         [](const SettingsStore& s) { return s.overlay().fontScale; }},
        {markToolId, "watermarkTab", "watermarkSize", 0.1, 0.3,
         [](WorkspaceController& c) { await(c.useBundledWatermark()); },
         [](const WorkspaceController& c) { return c.watermark().widthFraction; },
         [](const SettingsStore& s) { return s.watermark().widthFraction; }},
        {markToolId, "watermarkTab", "watermarkOpacity", 0.2, 0.9,
         [](WorkspaceController& c) { await(c.useBundledWatermark()); },
         [](const WorkspaceController& c) { return c.watermark().opacity; },
         [](const SettingsStore& s) { return s.watermark().opacity; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slider);
        QWidget* tab = openEditor(k.tool, k.body);
        ASSERT_NE(tab, nullptr);
        WorkspaceController& c = *controller;
        if (k.prepare)
            k.prepare(c);
        auto* slider = tab->findChild<AdjustSlider*>(QString::fromLatin1(k.slider));
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(runUntil([&] { return slider->isVisible() && slider->isEnabled(); }));
        // trackPoint turns a slider value into a point on its track.
        const QPointF from = trackPoint(slider, k.from);
        const QPointF to = trackPoint(slider, k.to);

        // The value one move to the end gives.
        drag(slider, from, to, 1);
        const double oneMove = k.value(c);
        drag(slider, to, from, 1);
        ASSERT_NE(k.value(c), oneMove);
        settle();

        int lagging = 0;
        // After every move the thumb must show the controller's current value, even while writes
        // are still pending.
        drag(slider, from, to, dragSteps, [&] {
            if (slider->value() != k.value(c))
                ++lagging;
        });
        EXPECT_EQ(lagging, 0) << "the thumb shows the setting of every step";
        EXPECT_EQ(k.value(c), oneMove);
        EXPECT_EQ(slider->value(), oneMove);
        // The file holds the final value once all writes have ended.
        EXPECT_EQ(k.stored(onDisk()), oneMove);
        // The screen is destroyed so the next case opens a fresh editor.
        screen.reset();
    }
}
