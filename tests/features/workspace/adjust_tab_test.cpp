/*
 * Tests AdjustTab against a real WorkspaceController from the workspace fixture. The fixture
 * builds the tab lazily and stands in for the screen. It records every pane report and
 * mask-selection request and echoes each selection straight back into the tab. Most tests push a
 * config through setAdjust and act on a child found by object name, either with QTest clicks or by
 * emitting a slider's valueChanged directly. They then compare the controller's adjust() with an
 * expected config built with copyWith. Value formatting, pane switching, resets, HSL bands, masks,
 * drags and the histogram panel are each covered this way.
 */
#include "features/workspace/adjust_tab.h"

#include "features/workspace/adjust/adjust_panels.h"
#include "features/workspace/tone_curve_preview.h"
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_fixture.h"
#include "widgets/adjust_segment_bar.h"
#include "widgets/segment_pill.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quilra;
using namespace quilra::test;

namespace {

// The tab as the screen holds it: the screen keeps the chosen mask and answers the tab's
// mask-selection requests at once.
class AdjustTabTest : public WorkspaceTest {
protected:
    // Built on first use, bound to the existing controller or to what make() returns; later calls
    // return the same tab.
    AdjustTab& tab()
    {
        if (!_tab) {
            WorkspaceController& c = controller ? *controller : make();
            _tab = std::make_unique<AdjustTab>(c);
            _tab->setPaneChangedCallback([this](AdjustPane pane) { reportedPanes.push_back(pane); });
            _tab->setMaskSelectionCallback([this](std::optional<QString> id) {
                maskRequests.push_back(id);
                _tab->setSelectedMaskId(id);
            });
            _tab->resize(360, 1000);
        }
        return *_tab;
    }
    void setAdjust(const AdjustConfig& config)
    {
        // Calling tab() first runs the fixture's make() when controller is still unset.
        tab();
        await(controller->updateAdjust(config));
    }
    const AdjustConfig& adjust() const { return controller->adjust(); }
    template<typename W = QWidget>
    W* child(const char* name)
    {
        auto* w = tab().findChild<W*>(QLatin1String(name));
        // A missing child records a failure that names it.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    LabeledSlider* slider(const char* name) { return child<LabeledSlider>(name); }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }
    QPushButton* maskChip(int i) { return child<QPushButton>(QStringLiteral("maskChip%1").arg(i).toLatin1().constData()); }
    // Clicks the segment pill at the pane's enum value, so the pill order must match AdjustPane's
    // order.
    void choosePane(AdjustPane pane) { QTest::mouseClick(tab().findChild<AdjustSegmentBar*>()->pill(int(pane)), Qt::LeftButton); }
    // What the user sees: the chips that are shown, by label.
    QStringList maskChipLabels()
    {
        QStringList labels;
        // Walks all maxMasks chips and keeps those visible relative to the tab, which works even
        // while the tab itself is not shown.
        for (int i = 0; i < AdjustConfig::maxMasks; ++i)
            if (maskChip(i)->isVisibleTo(&tab()))
                labels << maskChip(i)->text();
        return labels;
    }
    int checkedChip()
    {
        // Index of the first visible checked chip, or -1 when there is none.
        for (int i = 0; i < AdjustConfig::maxMasks; ++i)
            if (maskChip(i)->isVisibleTo(&tab()) && maskChip(i)->isChecked())
                return i;
        return -1;
    }
    // Visibility relative to the tab, as in maskChipLabels.
    bool shown(const char* name) { return child(name)->isVisibleTo(&tab()); }

    std::vector<AdjustPane> reportedPanes;
    std::vector<std::optional<QString>> maskRequests;

private:
    std::unique_ptr<AdjustTab> _tab;
};

AdjustConfig withMasks(int count)
{
    AdjustConfig config;
    for (int i = 0; i < count; ++i)
        config.masks.push_back(i % 2 ? LocalMask::linear() : LocalMask::radial());
    return config;
}

} // namespace

TEST(AdjustValueText, RoundsHalfAwayFromZeroAndSignsOnlyFromOne)
{
    struct Case {
        double value;
        bool signedText;
        const char* text;
    };
    // Text is the value times 100, rounded half away from zero, and signedText adds a sign only
    // when the rounded number is not zero: 0.005 gives +1 and -0.005 gives -1, while 0.004 and
    // -0.004 both give 0.
    for (const Case& c : {Case{0.004, true, "0"}, Case{0.005, true, "+1"}, Case{-0.12, true, "-12"},
                          Case{-0.004, true, "0"}, Case{-0.005, true, "-1"}, Case{1.0, true, "+100"},
                          Case{0.5, false, "50"}, Case{0.005, false, "1"}, Case{0.0, false, "0"}})
        EXPECT_EQ(adjustValueText(c.value, c.signedText), QLatin1String(c.text)) << c.value;
}

TEST_F(AdjustTabTest, SlidersShowTheControllersValuesWithTheirTexts)
{
    // Exposure 0.004 keeps its exact value in the slider but reads 0; vignetteMidpoint is not set
    // here, so its default 0.55 shows as 55.
    setAdjust(AdjustConfig{}.copyWith([](AdjustConfig& c) {
        c.exposure = 0.004;
        c.contrast = 0.005;
        c.shadows = -0.12;
        c.fade = 0.5;
        c.dehaze = 0.3;
    }));
    struct Case {
        const char* slider;
        double value;
        const char* text;
    };
    for (const Case& c : {Case{"adjustExposure", 0.004, "0"}, Case{"adjustContrast", 0.005, "+1"},
                          Case{"adjustShadows", -0.12, "-12"}, Case{"adjustFade", 0.5, "50"},
                          Case{"adjustDehaze", 0.3, "30"}, Case{"adjustVignetteMidpoint", 0.55, "55"}}) {
        EXPECT_DOUBLE_EQ(slider(c.slider)->value(), c.value) << c.slider;
        EXPECT_EQ(slider(c.slider)->valueText(), QLatin1String(c.text)) << c.slider;
    }
}

TEST_F(AdjustTabTest, EachGlobalSliderChangesExactlyItsField)
{
    struct Case {
        const char* slider;
        // Member pointer to the one field the slider should write; a min of -1 or 0 also picks
        // signed or unsigned text.
        double AdjustConfig::*field;
        double min;
        AdjustSliderTone tone;
    };
    using C = AdjustConfig;
    using T = AdjustSliderTone;
    const std::vector<Case> cases{
        {"adjustExposure", &C::exposure, -1, T::Plain},          {"adjustBrightness", &C::brightness, -1, T::Plain},
        {"adjustContrast", &C::contrast, -1, T::Plain},          {"adjustHighlights", &C::highlights, -1, T::Plain},
        {"adjustShadows", &C::shadows, -1, T::Plain},            {"adjustFade", &C::fade, 0, T::Plain},
        {"adjustSaturation", &C::saturation, -1, T::Saturation}, {"adjustVibrance", &C::vibrance, -1, T::Saturation},
        {"adjustWarmth", &C::warmth, -1, T::Warmth},             {"adjustTint", &C::tint, -1, T::Tint},
        {"adjustCurveBlacks", &C::curveBlacks, -1, T::Plain},    {"adjustCurveDarks", &C::curveShadows, -1, T::Plain},
        {"adjustCurveMids", &C::curveMidtones, -1, T::Plain},    {"adjustCurveLights", &C::curveHighlights, -1, T::Plain},
        {"adjustCurveWhites", &C::curveWhites, -1, T::Plain},    {"adjustTexture", &C::texture, -1, T::Plain},
        {"adjustClarity", &C::clarity, -1, T::Plain},            {"adjustDehaze", &C::dehaze, 0, T::Plain},
        {"adjustSharpness", &C::sharpness, 0, T::Plain},         {"adjustVignette", &C::vignette, 0, T::Plain},
        {"adjustVignetteMidpoint", &C::vignetteMidpoint, 0, T::Plain},
    };
    for (const Case& c : cases) {
        // Reset to defaults each round so the expected config differs from the default in the
        // tested field alone.
        setAdjust(AdjustConfig{});
        LabeledSlider* s = slider(c.slider);
        EXPECT_EQ(s->minimum(), c.min) << c.slider;
        EXPECT_EQ(s->maximum(), 1) << c.slider;
        EXPECT_EQ(s->tone(), c.tone) << c.slider;
        // Emitting the signal directly skips mouse geometry and tests only the wiring from slider
        // to controller.
        Q_EMIT s->valueChanged(0.3);
        EXPECT_EQ(adjust(), AdjustConfig{}.copyWith([&](AdjustConfig& a) { a.*c.field = 0.3; })) << c.slider;
        // 0.3 shows as +30 on sliders that reach below zero and as 30 on those starting at 0.
        EXPECT_EQ(s->valueText(), c.min < 0 ? QStringLiteral("+30") : QStringLiteral("30")) << c.slider;
    }
}

TEST_F(AdjustTabTest, TheToneCurveEditorAndTheCurveSlidersShareTheirFields)
{
    setAdjust(AdjustConfig{}.copyWith([](AdjustConfig& c) { c.curveMidtones = 0.25; }));
    // The curve preview holds the same config as the controller, so it and the adjustCurveMids
    // slider read one field.
    EXPECT_EQ(child<ToneCurvePreview>("adjustToneCurve")->config(), adjust());
    EXPECT_EQ(child<ToneCurvePreview>("adjustToneCurve")->height(), 148);
    EXPECT_EQ(slider("adjustCurveMids")->valueText(), QStringLiteral("+25"));
}

TEST_F(AdjustTabTest, PaneBarShowsOnePaneAndReportsIt)
{
    tab().show();
    // The first report is polled for up to a second after showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reportedPanes.empty(); }, 1000));
    EXPECT_EQ(reportedPanes, std::vector<AdjustPane>{AdjustPane::light}) << "the first frame reports Light";
    struct Case {
        AdjustPane pane;
        const char* page;
        const char* reset;
    };
    for (const Case& c : {Case{AdjustPane::mask, "adjustPaneMask", "Reset Mask"},
                          Case{AdjustPane::effects, "adjustPaneFX", "Reset FX"},
                          Case{AdjustPane::hsl, "adjustPaneHSL", "Reset HSL"},
                          Case{AdjustPane::light, "adjustPaneLight", "Reset Light"}}) {
        choosePane(c.pane);
        EXPECT_EQ(reportedPanes.back(), c.pane);
        EXPECT_EQ(tab().pane(), c.pane);
        EXPECT_TRUE(shown(c.page)) << c.page;
        int visiblePages = 0;
        // Counting bools: exactly one of the six pages may be visible after each switch.
        for (const char* page : {"adjustPaneLight", "adjustPaneColor", "adjustPaneCurve", "adjustPaneHSL", "adjustPaneFX",
                                 "adjustPaneMask"})
            visiblePages += shown(page);
        EXPECT_EQ(visiblePages, 1);
        // The reset button's label follows the pane.
        EXPECT_EQ(button("adjustReset")->text(), QLatin1String(c.reset));
        EXPECT_EQ(tab().findChild<AdjustSegmentBar*>()->selectedIndex(), int(c.pane));
    }
}

TEST_F(AdjustTabTest, ATabHiddenBeforeItsFirstFrameReportsNoPane)
{
    // Hidden right after show, before any frame, the tab must report no pane even after a short
    // wait.
    tab().show();
    tab().hide();
    QTest::qWait(20);
    EXPECT_TRUE(reportedPanes.empty());
}

TEST_F(AdjustTabTest, EachResetClearsItsPaneOnly)
{
    // Edits touch every pane at once so each reset can be checked for leaving the others alone.
    AdjustConfig edited = withMasks(2).copyWith([](AdjustConfig& c) {
        c.exposure = 0.4;
        c.saturation = 0.3;
        c.curveWhites = -0.2;
        c.hsl = c.hsl.withBand(HslBand::reds, {0.1, 0.2, 0.3}).withBand(HslBand::magentas, {-0.5, 0, 0});
        c.vignette = 0.6;
        c.vignetteMidpoint = 0.9;
        c.clarity = 0.2;
    });
    struct Case {
        AdjustPane pane;
        AdjustConfig expected;
    };
    const std::vector<Case> cases{
        {AdjustPane::light, edited.copyWith([](AdjustConfig& c) { c.exposure = 0; })},
        {AdjustPane::color, edited.copyWith([](AdjustConfig& c) { c.saturation = 0; })},
        {AdjustPane::curve, edited.copyWith([](AdjustConfig& c) { c.curveWhites = 0; })},
        {AdjustPane::hsl, edited.copyWith([](AdjustConfig& c) { c.hsl = HslAdjust::neutral(); })},
        {AdjustPane::effects, edited.copyWith([](AdjustConfig& c) {
             // The effects reset puts vignetteMidpoint back to 0.55, its default, not to 0.
             c.vignette = 0;
             c.vignetteMidpoint = 0.55;
             c.clarity = 0;
         })},
        {AdjustPane::mask, edited.copyWith([](AdjustConfig& c) { c.masks.clear(); })},
    };
    for (const Case& c : cases) {
        // Each case starts from the full edit, since the previous reset changed the config.
        setAdjust(edited);
        tab().selectPane(c.pane);
        QTest::mouseClick(button("adjustReset"), Qt::LeftButton);
        EXPECT_EQ(adjust(), c.expected) << AdjustTab::paneLabel(c.pane).toStdString();
    }
}

TEST_F(AdjustTabTest, BandsKeepTheirValuesWhenAnotherIsShown)
{
    setAdjust(AdjustConfig{}.copyWith([](AdjustConfig& c) { c.hsl = c.hsl.withBand(HslBand::blues, {-0.2, 0.4, 0}); }));
    tab().selectPane(AdjustPane::hsl);
    // Reds is the band shown first, so the hue edit below lands on reds.
    EXPECT_EQ(child<QLabel>("hslBandName")->text(), QStringLiteral("Reds"));
    Q_EMIT slider("hslHue")->valueChanged(0.3);

    QTest::mouseClick(child<HslSwatch>("hslSwatchBlues"), Qt::LeftButton);
    EXPECT_EQ(tab().band(), HslBand::blues);
    EXPECT_EQ(child<QLabel>("hslBandName")->text(), QStringLiteral("Blues"));
    // Blues holds -0.2 hue and 0.4 saturation, so after switching its sliders read -20 and +40
    // instead of the reds hue just set.
    EXPECT_EQ(slider("hslHue")->valueText(), QStringLiteral("-20"));
    EXPECT_EQ(slider("hslSat")->valueText(), QStringLiteral("+40"));
    EXPECT_TRUE(child<HslSwatch>("hslSwatchBlues")->isCurrent());
    EXPECT_FALSE(child<HslSwatch>("hslSwatchReds")->isCurrent());

    // Luma now goes to blues, leaving reds with only the 0.3 hue set earlier.
    Q_EMIT slider("hslLuma")->valueChanged(-0.5);
    EXPECT_EQ(adjust().hsl.reds, (HslBandValues{0.3, 0, 0}));
    EXPECT_EQ(adjust().hsl.blues, (HslBandValues{-0.2, 0.4, -0.5}));

    tab().selectPane(AdjustPane::light);
    tab().selectPane(AdjustPane::hsl);
    EXPECT_EQ(tab().band(), HslBand::blues) << "the band survives pane changes";
}

TEST_F(AdjustTabTest, AddingMasksSelectsTheNewOneUntilEight)
{
    // Seven masks, one below the cap of eight.
    setAdjust(withMasks(7));
    tab().selectPane(AdjustPane::mask);
    EXPECT_TRUE(button("addRadialMask")->isEnabled());

    QTest::mouseClick(button("addLinearMask"), Qt::LeftButton);
    // The eighth mask is the linear one just added; it is requested as the selection, shown
    // checked on chip 7, and both add buttons turn off.
    ASSERT_EQ(adjust().masks.size(), 8u);
    EXPECT_EQ(adjust().masks.back().kind, LocalMaskKind::linear);
    ASSERT_FALSE(maskRequests.empty());
    EXPECT_EQ(maskRequests.back(), adjust().masks.back().id);
    EXPECT_EQ(checkedChip(), 7);
    EXPECT_FALSE(button("addRadialMask")->isEnabled());
    EXPECT_FALSE(button("addLinearMask")->isEnabled());

    // Counted so the ignored click can be shown to request nothing.
    const auto requests = maskRequests.size();
    tab().findChild<QPushButton*>(QStringLiteral("addRadialMask"))->click(); // a disabled button ignores it
    EXPECT_EQ(adjust().masks.size(), 8u);
    EXPECT_EQ(maskRequests.size(), requests);
}

TEST_F(AdjustTabTest, AMaskChipShowsADotOnlyWhileItsLocalValuesAreZero)
{
    tab().selectPane(AdjustPane::mask);
    // With no masks yet, only the add hint shows.
    EXPECT_TRUE(shown("addMaskHint"));
    EXPECT_FALSE(shown("maskControls"));
    QTest::mouseClick(button("addRadialMask"), Qt::LeftButton);
    EXPECT_FALSE(shown("addMaskHint"));
    struct Step {
        const char* slider;
        double value;
        const char* label;
    };
    // The dot marks a mask whose local values are all zero: a warmth as small as -0.01 removes it,
    // while feather 0.9 does not count and leaves it.
    for (const Step& s : {Step{nullptr, 0, "Radial ·"}, Step{"maskExposure", 0.2, "Radial"},
                          Step{"maskExposure", 0, "Radial ·"}, Step{"maskWarmth", -0.01, "Radial"},
                          Step{"maskWarmth", 0, "Radial ·"}, Step{"maskFeather", 0.9, "Radial ·"}}) {
        if (s.slider)
            Q_EMIT slider(s.slider)->valueChanged(s.value);
        // The label holds a non-ASCII middle dot, hence fromUtf8.
        EXPECT_EQ(maskChipLabels(), QStringList{QString::fromUtf8(s.label)}) << (s.slider ? s.slider : "added");
    }
    // The feather value was still stored even though it left the dot in place.
    EXPECT_EQ(adjust().masks.front().feather, 0.9);
}

TEST_F(AdjustTabTest, DeletingMasksSelectsTheFirstRemaining)
{
    setAdjust(withMasks(3));
    tab().selectPane(AdjustPane::mask);
    const QString first = adjust().masks[0].id;
    const QString second = adjust().masks[1].id;
    // Selecting the second chip goes through the echoing callback.
    QTest::mouseClick(maskChip(1), Qt::LeftButton);
    EXPECT_EQ(tab().selectedMaskId(), second);
    EXPECT_EQ(checkedChip(), 1);

    // Deleting the selected second mask moves the selection to the first remaining one, shown on
    // chip 0.
    QTest::mouseClick(button("deleteMask"), Qt::LeftButton);
    ASSERT_EQ(adjust().masks.size(), 2u);
    EXPECT_TRUE(std::none_of(adjust().masks.begin(), adjust().masks.end(), [&](const LocalMask& m) { return m.id == second; }));
    EXPECT_EQ(tab().selectedMaskId(), first);
    EXPECT_EQ(checkedChip(), 0);

    // Two more deletes empty the list; the last request is nullopt, the add hint returns and no
    // chip shows.
    QTest::mouseClick(button("deleteMask"), Qt::LeftButton);
    QTest::mouseClick(button("deleteMask"), Qt::LeftButton);
    EXPECT_TRUE(adjust().masks.empty());
    EXPECT_EQ(maskRequests.back(), std::nullopt);
    EXPECT_TRUE(shown("addMaskHint"));
    EXPECT_FALSE(shown("maskControls"));
    EXPECT_TRUE(maskChipLabels().isEmpty());
}

TEST_F(AdjustTabTest, AStaleMaskIdShowsTheFirstMask)
{
    AdjustConfig config = withMasks(2);
    config.masks[0].exposure = 0.3;
    config.masks[1].exposure = -0.6;
    setAdjust(config);
    tab().selectPane(AdjustPane::mask);
    // An id that no mask has falls back to the first mask: chip 0 is checked and its +30 exposure
    // shows.
    tab().setSelectedMaskId(QStringLiteral("m-gone"));
    EXPECT_EQ(checkedChip(), 0);
    EXPECT_EQ(slider("maskExposure")->valueText(), QStringLiteral("+30"));

    // Edits go to that shown first mask too, so mask 1 keeps contrast 0.
    Q_EMIT slider("maskContrast")->valueChanged(0.4);
    EXPECT_EQ(adjust().masks[0].contrast, 0.4) << "changes go to the mask that is shown";
    EXPECT_EQ(adjust().masks[1].contrast, 0);
}

TEST_F(AdjustTabTest, MaskControlsFollowTheSelectedMasksKind)
{
    setAdjust(withMasks(2)); // radial, linear
    tab().selectPane(AdjustPane::mask);
    struct Case {
        int chip;
        bool sizes;
        const char* hint;
    };
    // Chip 1 is linear and hides both size sliders; chip 0 is radial and shows them, each with its
    // own handle hint.
    for (const Case& c : {Case{1, false, "Drag the gold endpoints to place the linear gradient."},
                          Case{0, true, "Drag the gold handles to move or resize the ellipse."}}) {
        QTest::mouseClick(maskChip(c.chip), Qt::LeftButton);
        EXPECT_EQ(shown("maskSizeX"), c.sizes) << c.chip;
        EXPECT_EQ(shown("maskSizeY"), c.sizes) << c.chip;
        EXPECT_EQ(child<QLabel>("maskHandleHint")->text(), QLatin1String(c.hint));
    }
    EXPECT_EQ(slider("maskSizeX")->minimum(), 0.05);
    // Chip 0 was chosen last, so the size change lands on the radial mask's radiusY.
    Q_EMIT slider("maskSizeY")->valueChanged(0.6);
    EXPECT_EQ(adjust().masks[0].radiusY, 0.6);
    // Clicked at the centre of switchRect rather than at the widget's centre.
    QTest::mouseClick(child<CompactSwitch>("maskInvert"), Qt::LeftButton,{}, child<CompactSwitch>("maskInvert")->switchRect().center().toPoint());
    EXPECT_TRUE(adjust().masks[0].invert);
    EXPECT_TRUE(child<CompactSwitch>("maskInvert")->value());
}

TEST_F(AdjustTabTest, ADragSurvivesTheNotifiesItCauses)
{
    tab().show();
    LabeledSlider* exposure = slider("adjustExposure");
    // Press and moves are placed from the track so they land on it whatever the slider's layout.
    const QRectF track = exposure->trackRect();
    const int y = int(track.center().y());
    QTest::mousePress(exposure, Qt::LeftButton, {}, QPoint(int(track.center().x()), y));
    for (double f : {0.6, 0.7, 0.8}) {
        // Hand-built so each move carries the held left button; each one updates the controller
        // while the drag is in progress.
        QMouseEvent move(QEvent::MouseMove, QPointF(track.left() + f * track.width(), y), exposure->mapToGlobal(QPointF(0, 0)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(exposure, &move);
        // The drag must stay active through the controller notifications each move causes.
        EXPECT_TRUE(exposure->isDragging());
    }
    // The last move sits at 80% of the track, well right of the centre press.
    EXPECT_GT(adjust().exposure, 0.4);
    // The tab kept the same slider object through the drag.
    EXPECT_EQ(slider("adjustExposure"), exposure) << "the same slider widget";
    EXPECT_DOUBLE_EQ(exposure->value(), adjust().exposure);
    QTest::mouseRelease(exposure, Qt::LeftButton, {}, QPoint(int(track.left() + 0.8 * track.width()), y));
}

TEST_F(AdjustTabTest, TheHistogramPanelFollowsTheController)
{
    tab();
    // No photo is open yet, so the panel has nothing to show.
    EXPECT_FALSE(child<HistogramPanel>("adjustHistogram")->hasHistogram());
    open(photos(1));
    // The histogram waits out histogramDelay on the fixture's clock, so the test advances it
    // before settling.
    clock.advance(WorkspaceController::histogramDelay);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->currentHistogram().has_value(); }, 2000));
    EXPECT_TRUE(child<HistogramPanel>("adjustHistogram")->hasHistogram());
}
