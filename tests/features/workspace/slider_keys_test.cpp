// Every slider of the tool tabs answers each arrow key with one step, the first one included,
// from the value the tab starts with.

#include "features/workspace/adjust_tab.h"
#include "features/workspace/tabs/crop_tab.h"
#include "features/workspace/tabs/overlay_tab.h"
#include "features/workspace/tabs/watermark_tab.h"
#include "features/workspace/workspace_fixture.h"
#include "widgets/adjust_slider.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace quilra;
using namespace quilra::test;

namespace {

class SliderKeysTest : public WorkspaceTest {
protected:
    // The step an arrow takes: one division, or 1 % of the range.
    static double stepOf(const AdjustSlider* s)
    {
        // The step is the span divided by the slider's divisions when it has them, else 1 % of the
        // span: a slider of 0..100 with 20 divisions steps by 5, and without divisions it steps by
        // 1.
        const double span = s->maximum() - s->minimum();
        return s->divisions() ? span / *s->divisions() : span * 0.01;
    }

    // Two arrows towards the far end from where the slider starts: each moves one step.
    void expectArrowsStep(QWidget* tab, const QString& where)
    {
        // The assertion fails a tab that has no sliders at all. Sliders hidden inside the tab,
        // such as those of panes not selected, are skipped, so each pane's run checks only what is
        // on screen.
        const QList<AdjustSlider*> sliders = tab->findChildren<AdjustSlider*>();
        ASSERT_FALSE(sliders.isEmpty()) << where.toStdString();
        for (AdjustSlider* s : sliders) {
            if (!s->isVisibleTo(tab))
                continue;
            SCOPED_TRACE((where + QStringLiteral(" ") + s->label()).toStdString());
            const double start = s->value();
            // The direction is chosen so that two steps stay inside the range. A slider of -1..1
            // that starts at 0 is not below its middle of 0, so it goes left by 0.02 each time, to
            // -0.02 and then -0.04.
            const bool up = start < (s->minimum() + s->maximum()) / 2;
            const double step = stepOf(s) * (up ? 1 : -1);
            // The slider takes keyboard focus before the keys, as it would when a user tabs to it.
            s->setFocus(Qt::TabFocusReason);
            for (int n = 1; n <= 2; ++n) {
                QTest::keyClick(s, up ? Qt::Key_Right : Qt::Key_Left);
                // Each expected value is counted from the start and not from the last reading, so
                // a first press that is lost or doubled fails. runUntil gives the value up to 2 s
                // to arrive.
                EXPECT_TRUE(runUntil([&] { return std::abs(s->value() - (start + n * step)) < 1e-9; },
                                     std::chrono::milliseconds(2000)))
                    << "arrow " << n << " from " << start << " gave " << s->value() << ", not " << start + n * step;
            }
        }
    }

    // The caller's pointer owns the tab, so it lives for the rest of the test. The returned
    // reference lets a call pass the tab straight on.
    template <typename Tab> Tab& show(std::unique_ptr<Tab>& tab)
    {
        tab = std::make_unique<Tab>(*controller);
        tab->resize(360, 1200);
        tab->show();
        return *tab;
    }
};

TEST_F(SliderKeysTest, AdjustTab)
{
    make();
    // A radial mask is added first, so the Mask pane has a mask whose sliders can be checked.
    await(controller->updateAdjust(controller->adjust().upsertMask(LocalMask::radial())));
    std::unique_ptr<AdjustTab> tab;
    show(tab);
    const struct {
        AdjustPane pane;
        const char* name;
    } panes[] = {{AdjustPane::light, "Light"}, {AdjustPane::color, "Color"}, {AdjustPane::curve, "Curve"},
                 {AdjustPane::hsl, "HSL"},     {AdjustPane::effects, "FX"},  {AdjustPane::mask, "Mask"}};
    for (const auto& p : panes) {
        tab->selectPane(p.pane);
        // The event loop runs once after the switch, so visibility reflects the pane just selected
        // before the sliders are filtered.
        QCoreApplication::processEvents();
        expectArrowsStep(tab.get(), QString::fromLatin1(p.name));
    }
}

TEST_F(SliderKeysTest, CropCaptionAndMarkTabs)
{
    make();
    // The bundled logo is chosen first, so the Mark tab shows its size and opacity sliders; with
    // no logo those controls are hidden.
    await(controller->useBundledWatermark());
    std::unique_ptr<CropTab> crop;
    // Each tab keeps its own pointer, so all three stay alive until the test ends.
    expectArrowsStep(&show(crop), QStringLiteral("Crop"));
    std::unique_ptr<OverlayTab> caption;
    expectArrowsStep(&show(caption), QStringLiteral("Caption"));
    std::unique_ptr<WatermarkTab> mark;
    expectArrowsStep(&show(mark), QStringLiteral("Mark"));
}

} // namespace
