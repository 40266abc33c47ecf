/*
 * Tests for the crop tab. A test may first save a CropConfig to the store, then calls make() so
 * the controller starts from it, and only then reaches the tab through tab(). Widgets are found by
 * object name and driven by clicks, drags, combo choices or setValue. Each test checks both the
 * controller's crop and what the tab shows. cropBecomes waits for the crop to reach a state and
 * then for a later notification, so widget checks see the tab after it has synced.
 */
#include "features/workspace/tabs/crop_tab.h"

#include "features/workspace/tab_test_support.h"
#include "features/workspace/widgets/labeled_slider.h"
#include "features/workspace/workspace_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace quilra;
using namespace quilra::test;

namespace {

class CropTabTest : public WorkspaceTest {
protected:
    // Built on first use only, so every lookup in a test reaches the same tab; it has to follow
    // make() because it dereferences controller. Sizing and showing it gives isVisibleTo and
    // slider track points a laid-out widget.
    CropTab& tab()
    {
        if (!_tab) {
            _tab = std::make_unique<CropTab>(*controller);
            _tab->resize(320, 300);
            _tab->show();
        }
        return *_tab;
    }
    template<typename T>
    T* child(const char* name)
    {
        return tab().findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) { return child<QWidget>(name)->isVisibleTo(&tab()); }
    QString hint() { return child<QLabel>("cropHint")->text(); }
    // Waits for the crop to satisfy `pred`.
    // Waits for the crop to satisfy `pred`, then for the notify that follows its write, after
    // which the tab shows it.
    bool cropBecomes(const std::function<bool(const CropConfig&)>& pred)
    {
        const int before = notifications;
        const bool reached = runUntil([&] { return pred(controller->crop()); });
        // The second wait is capped at 3 s and its result is ignored: a missing notify costs time
        // but does not fail the test, and the return value reports only whether the crop got
        // there.
        runUntil([&] { return notifications > before; }, std::chrono::milliseconds(3000));
        return reached;
    }

    std::unique_ptr<CropTab> _tab;
};

} // namespace

TEST_F(CropTabTest, PresetDecidesZoomCustomSidesAndHint)
{
    make();
    const QString pan = QStringLiteral("Drag photo to pan · use Zoom");
    const struct {
        const char* label;
        CropAspectPreset preset;
        bool zoom;
        bool custom;
        QString hint;
    } cases[] = {
        {"Free", CropAspectPreset::free, false, false, QStringLiteral("Drag frame · corners to resize")},
        {"Custom", CropAspectPreset::custom, true, true, pan},
        {"IG 4:5", CropAspectPreset::instagramPortrait, true, false, pan},
        {"Story 9:16", CropAspectPreset::instagramStory, true, false, pan},
        {"Original", CropAspectPreset::original, true, false, pan},
    };
    // The cases run in order on one tab, and each chooses a preset different from the one before,
    // so every choice causes a write to wait for. Free alone hides zoom; only Custom shows the
    // side sliders.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        choose(child<QComboBox>("cropAspect"), QString::fromUtf8(c.label));
        ASSERT_TRUE(cropBecomes([&](const CropConfig& crop) { return crop.preset == c.preset; }));
        EXPECT_EQ(shown("cropZoom"), c.zoom);
        EXPECT_EQ(shown("cropCustom"), c.custom);
        EXPECT_EQ(hint(), c.hint);
    }
}

TEST_F(CropTabTest, DropDownOffersTheTenPresetsAndSyncNeverWritesBack)
{
    CropConfig stored;
    stored.preset = CropAspectPreset::linkedInPortrait;
    await(store().saveCrop(stored));
    make();
    auto* aspect = child<QComboBox>("cropAspect");
    QStringList labels;
    for (int i = 0; i < aspect->count(); ++i)
        labels << aspect->itemText(i);
    // The ten labels in this exact order, with Original first and Custom last; the stored LinkedIn
    // preset must be selected as soon as the tab exists.
    EXPECT_EQ(labels.join(QLatin1Char('|')),
              QStringLiteral("Original|Free|IG 1:1|IG 4:5|Story 9:16|YouTube 16:9|FB 1.91:1|X 16:9|LinkedIn 4:5|Custom"));
    EXPECT_EQ(aspect->currentText(), QStringLiteral("LinkedIn 4:5"));

    // A change made elsewhere moves the drop-down without an update going back.
    await(controller->updateCrop(controller->crop().copyWith({.preset = CropAspectPreset::youtubeLandscape})));
    EXPECT_EQ(aspect->currentText(), QStringLiteral("YouTube 16:9"));
    // Counting restarts after the outside update, so anything counted over the next 30 ms can only
    // be a write the drop-down sent in reaction to being moved.
    notifications = 0;
    spinFor(std::chrono::milliseconds(30));
    EXPECT_EQ(notifications, 0);
}

TEST_F(CropTabTest, ZoomShowsTheStoredValueWithTheThumbInRange)
{
    // position is where the thumb sits and text is what the label reads. 2.46 reads "2.5×" but
    // keeps its exact place. 6 puts the thumb at the end, 5, while the text still reads "6.0×".
    const struct {
        double stored;
        double position;
        QString text;
    } cases[] = {
        {1, 1, QStringLiteral("1.0×")},
        {2.46, 2.46, QStringLiteral("2.5×")},
        {6, 5, QStringLiteral("6.0×")}, // only reachable from stored settings
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Dropped so the next tab() builds a tab that reads the zoom just saved, not the zoom from
        // the previous case.
        _tab.reset();
        CropConfig stored;
        stored.zoom = c.stored;
        await(store().saveCrop(stored));
        make();
        auto* zoom = child<LabeledSlider>("cropZoom");
        EXPECT_DOUBLE_EQ(zoom->value(), c.position);
        EXPECT_EQ(zoom->valueText(), c.text);
    }
}

TEST_F(CropTabTest, ZoomDragSurvivesTheControllersAnswers)
{
    make();
    auto* zoom = child<LabeledSlider>("cropZoom");
    // Pressing the track at 2 starts a drag, and moving to 3 while the button is held writes
    // again. The 0.05 tolerance absorbs the rounding from a pixel position to a zoom value.
    QTest::mousePress(zoom, Qt::LeftButton, {}, trackPoint(zoom, 2));
    ASSERT_TRUE(cropBecomes([](const CropConfig& crop) { return std::abs(crop.zoom - 2) < 0.05; }));
    QTest::mouseMove(zoom, trackPoint(zoom, 3));
    ASSERT_TRUE(cropBecomes([](const CropConfig& crop) { return std::abs(crop.zoom - 3) < 0.05; }));
    EXPECT_TRUE(zoom->isDragging()) << "the sync in between kept the drag";
    EXPECT_EQ(zoom->valueText(), CropTab::zoomText(controller->crop().zoom));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, trackPoint(zoom, 3));
    EXPECT_FALSE(zoom->isDragging());
}

TEST_F(CropTabTest, CustomSidesAreWholeNumbersUpTo21)
{
    CropConfig stored;
    stored.preset = CropAspectPreset::custom;
    stored.customWidth = 40;
    stored.customHeight = 3;
    await(store().saveCrop(stored));
    make();
    auto* width = child<QSlider>("cropCustomWidth");
    auto* height = child<QSlider>("cropCustomHeight");
    EXPECT_EQ(width->value(), 21) << "a stored larger side shows at the end";
    EXPECT_EQ(height->value(), 3);

    height->setValue(7); // as a drag or key press would
    // Moving the height writes 7 while the width stays 40: the clamped 21 that the width slider
    // shows is never written back.
    ASSERT_TRUE(cropBecomes([](const CropConfig& crop) { return crop.customHeight == 7; }));
    EXPECT_EQ(controller->crop().customWidth, 40) << "only the moved side changes";
}

TEST_F(CropTabTest, FitAndReset)
{
    CropConfig stored;
    stored.preset = CropAspectPreset::free;
    stored.freeLeft = 0.3;
    stored.freeTop = 0.2;
    stored.freeWidth = 0.4;
    stored.freeHeight = 0.5;
    await(store().saveCrop(stored));
    make();

    QTest::mouseClick(child<QPushButton>("cropFit"), Qt::LeftButton);
    // Fitting gives the frame full width, so freeWidth reaching 1 marks the write. The whole crop
    // must then equal stored.fitted().
    ASSERT_TRUE(cropBecomes([](const CropConfig& crop) { return crop.freeWidth == 1; }));
    EXPECT_EQ(controller->crop(), stored.fitted());

    await(controller->updateCrop(CropConfig{}.copyWith(
        {.preset = CropAspectPreset::custom, .customWidth = 9, .centerX = 0.2, .zoom = 3, .freeTop = 0.4})));
    QTest::mouseClick(child<QPushButton>("cropReset"), Qt::LeftButton);
    ASSERT_TRUE(cropBecomes([](const CropConfig& crop) { return crop.preset == CropAspectPreset::original; }));
    // Every field is spelled out, so a change to CropConfig's own defaults shows up here instead
    // of being compared against itself.
    const CropConfig expected{.preset = CropAspectPreset::original, .customWidth = 4, .customHeight = 5, .centerX = 0.5,
                              .centerY = 0.5, .zoom = 1, .freeLeft = 0.1, .freeTop = 0.1, .freeWidth = 0.8, .freeHeight = 0.8};
    EXPECT_EQ(controller->crop(), expected);
}
