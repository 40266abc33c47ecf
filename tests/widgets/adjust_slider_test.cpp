/*
 * Tests AdjustSlider through real mouse and key events and painted pixels. SliderFixture records
 * every valueChanged, and in follow mode it sets each value back as an owner would. The cases
 * cover when a slider counts as active or bipolar, snapping to zero on release, the header
 * double-click reset, drag and key steps, degenerate ranges, and how the fill, thumb and tone are
 * drawn.
 */
#include "widgets/adjust_slider.h"

#include "app/theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace quilra {
namespace {

// A range as given to setRange; min may equal or exceed max in the degenerate cases.
struct Range {
    double min;
    double max;
};

// A slider 320 wide, shown, with values recorded; `follow` makes it behave like an owner
// that sets every reported value back.
struct SliderFixture {
    explicit SliderFixture(Range r, double value, bool follow = false)
    {
        slider.setLabel(QStringLiteral("Exposure"));
        slider.setRange(r.min, r.max);
        slider.setValueAndText(value, QStringLiteral("0"));
        slider.resize(320, slider.sizeHint().height());
        slider.show();
        // Recorded before any owner action. With `follow`, each reported value becomes the
        // slider's value, so the next step starts from it.
        QObject::connect(&slider, &AdjustSlider::valueChanged, &slider, [this, follow](double v) {
            reported.push_back(v);
            if (follow)
                slider.setValue(v);
        });
    }

    // A point on the track's middle line at x, rounded to whole pixels.
    QPoint onTrack(double x) const { return {int(std::lround(x)), int(std::lround(slider.trackRect().center().y()))}; }
    QPoint atThumb() const { return onTrack(slider.thumbCenterX()); }
    QPoint onHeader() const { return {20, slider.headerRect().center().y()}; }
    // An exact 0.0 comparison, since a snap or reset reports zero itself.
    bool reportedZero() const { return std::find(reported.begin(), reported.end(), 0.0) != reported.end(); }

    AdjustSlider slider;
    std::vector<double> reported;
};

TEST(AdjustSliderTest, ActiveAndBipolarByValueAndRange)
{
    struct Case {
        Range range;
        double value;
        bool active;
        bool bipolar;
    };
    const Case cases[] = {
        {{-1, 1}, 0.015, true, true},   {{-1, 1}, 0.0005, false, true}, {{-1, 1}, -0.0015, true, true},
        {{-1, 1}, 0.0, false, true},    {{0, 1}, 0.0, false, false},    {{0, 1}, 0.0005, false, false},
        {{0, 1}, 0.002, true, false},   {{0.05, 0.6}, 0.05, true, false}, {{0.05, 0.6}, 0.0, true, false},
        {{1, 5}, 1.0, true, false},     {{-1, 0}, -1.0, true, false},   {{-1, 0}, 0.0, true, false},
    };
    for (const Case& c : cases) {
        AdjustSlider slider;
        slider.setRange(c.range.min, c.range.max);
        slider.setValue(c.value);
        EXPECT_EQ(slider.isActive(), c.active) << c.range.min << ".." << c.range.max << " at " << c.value;
        EXPECT_EQ(slider.isBipolar(), c.bipolar) << c.range.min << ".." << c.range.max;
    }
}

// Pressing and releasing on the thumb without moving reports 0 only in a bipolar range when
// |value| < 0.02. For example 0.015 and -0.019 snap, while ±0.02 and 0..1 at 0.01 do not.
TEST(AdjustSliderTest, ReleaseNearZeroSnapsOnlyWhenBipolarAndBelowThreshold)
{
    struct Case {
        Range range;
        double value;
        bool snaps;
    };
    const Case cases[] = {
        {{-1, 1}, 0.015, true}, {{-1, 1}, -0.019, true}, {{-1, 1}, 0.0, true},
        {{-1, 1}, 0.02, false}, {{-1, 1}, -0.02, false}, {{0, 1}, 0.01, false}, {{0, 1}, 0.0, false},
    };
    for (const Case& c : cases) {
        // The owner keeps its value: the snap test uses the value the slider was last given.
        SliderFixture f(c.range, c.value);
        QSignalSpy started(&f.slider, &AdjustSlider::dragStarted);
        QSignalSpy finished(&f.slider, &AdjustSlider::dragFinished);
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.atThumb());
        EXPECT_TRUE(f.slider.isDragging());
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.atThumb());
        EXPECT_FALSE(f.slider.isDragging());
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(finished.count(), 1);
        // Values that do not snap must report no 0 at all, not merely end away from it.
        EXPECT_EQ(f.reportedZero(), c.snaps) << c.range.min << ".." << c.range.max << " at " << c.value;
        if (c.snaps)
            EXPECT_EQ(f.reported.back(), 0.0);
    }
}

// A double-click on the header resets -1..1 sliders with exactly one report of 0, even when the
// value is 0 already. 0..1 sliders report nothing, and no drag is left running.
TEST(AdjustSliderTest, DoubleClickOnHeaderResetsOnlyBipolarSliders)
{
    struct Case {
        Range range;
        double value;
        std::optional<double> reported;
    };
    const Case cases[] = {{{-1, 1}, 0.7, 0.0}, {{-1, 1}, 0.0, 0.0}, {{0, 1}, 0.5, std::nullopt}, {{0, 1}, 0.0, std::nullopt}};
    for (const Case& c : cases) {
        SliderFixture f(c.range, c.value);
        QTest::mouseDClick(&f.slider, Qt::LeftButton, {}, f.onHeader());
        if (c.reported) {
            ASSERT_EQ(f.reported.size(), 1u);
            EXPECT_EQ(f.reported[0], *c.reported);
        } else {
            EXPECT_TRUE(f.reported.empty());
        }
        EXPECT_FALSE(f.slider.isDragging());
    }
}

TEST(AdjustSliderTest, DragReportsValuesInsideTheRangeOnSteps)
{
    SliderFixture f({0, 1}, 0.5, true);
    f.slider.setDivisions(20);
    const QRectF track = f.slider.trackRect();
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.onTrack(track.left() + track.width() * 0.31));
    QTest::mouseMove(&f.slider, f.onTrack(track.right() + 40));
    QTest::mouseMove(&f.slider, f.onTrack(track.left() - 40));
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.onTrack(track.left() - 40));
    ASSERT_EQ(f.reported.size(), 3u);
    EXPECT_NEAR(f.reported[0], 0.30, 1e-9);
    EXPECT_EQ(f.reported[1], 1.0);
    EXPECT_EQ(f.reported[2], 0.0);
    EXPECT_EQ(f.slider.value(), 0.0);
}

// Without divisions, arrows move 1% of the range (0.02 for -1..1) and pages move 10%. With 20
// divisions an arrow moves one division (0.05), but pages stay at 0.1. Home and End jump to the
// ends.
TEST(AdjustSliderTest, KeysStepByPercentOfTheRange)
{
    struct Case {
        Range range;
        std::optional<int> divisions;
        double value;
        Qt::Key key;
        double expected;
    };
    const Case cases[] = {
        {{-1, 1}, std::nullopt, 0.0, Qt::Key_Right, 0.02},
        {{-1, 1}, std::nullopt, 0.0, Qt::Key_Down, -0.02},
        {{0, 1}, std::nullopt, 0.5, Qt::Key_PageUp, 0.6},
        {{0, 1}, std::nullopt, 0.5, Qt::Key_PageDown, 0.4},
        {{1, 5}, std::nullopt, 3.0, Qt::Key_Home, 1.0},
        {{1, 5}, std::nullopt, 3.0, Qt::Key_End, 5.0},
        {{0, 1}, std::nullopt, 1.0, Qt::Key_Right, 1.0}, // at the end: nothing to report
        {{0, 1}, std::nullopt, 3.0, Qt::Key_Left, 0.99}, // from the drawn (clamped) position
        {{0, 1}, 20, 0.5, Qt::Key_Right, 0.55}, // one division, not 1 %
        {{0, 1}, 20, 0.5, Qt::Key_PageDown, 0.4},
        {{0, 1}, 20, 0.6, Qt::Key_Right, 0.65}, // 0.6 is not exactly 12 divisions: still one step
        {{0, 1}, 20, 0.6, Qt::Key_Left, 0.55},
        {{0, 1}, 20, 0.62, Qt::Key_Right, 0.65}, // off the divisions: one past the nearest one
        {{0, 1}, 20, 1.0, Qt::Key_Right, 1.0},
    };
    for (const Case& c : cases) {
        SliderFixture f(c.range, c.value);
        f.slider.setDivisions(c.divisions);
        QTest::keyClick(&f.slider, c.key);
        // A key that cannot move the value, as at the top end, must report nothing.
        if (c.expected == c.value) {
            EXPECT_TRUE(f.reported.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(f.reported.size(), 1u) << c.value << " key " << c.key;
        EXPECT_NEAR(f.reported[0], c.expected, 1e-9) << c.value << " key " << c.key;
    }
}

// Equal and reversed bounds must ignore presses and keys, place the thumb at the track's left, and
// still paint.
TEST(AdjustSliderTest, DegenerateRangesNeitherReportNorFail)
{
    for (const Range r : {Range{1, 1}, Range{2, -2}}) {
        SliderFixture f(r, 1.5);
        QTest::mousePress(&f.slider, Qt::LeftButton, {}, f.atThumb());
        QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, f.atThumb());
        QTest::keyClick(&f.slider, Qt::Key_Right);
        QTest::keyClick(&f.slider, Qt::Key_End);
        EXPECT_TRUE(f.reported.empty()) << r.min << ".." << r.max;
        EXPECT_DOUBLE_EQ(f.slider.thumbCenterX(), f.slider.trackRect().left());
        EXPECT_FALSE(f.slider.grab().isNull());
    }
}

// Painted pixels of the track: gold where the fill is, raised where it is not.
class SliderPaintTest : public ::testing::Test {
protected:
    // Thresholds loose enough for antialiased pixels: gold is bright red and green with less blue,
    // and the bare track is dark in all three channels.
    static bool isGold(QRgb px) { return qRed(px) > 150 && qGreen(px) > 110 && qBlue(px) < 140; }
    static bool isTrack(QRgb px) { return qRed(px) < 60 && qGreen(px) < 60 && qBlue(px) < 60; }

    // The slider is never shown; grab() renders it at 320 pixels wide after the range and value
    // are set.
    QImage paint(Range r, double value)
    {
        slider.setRange(r.min, r.max);
        slider.setValue(value);
        slider.resize(320, slider.sizeHint().height());
        return slider.grab().toImage();
    }
    // Samples the painted image on the track's middle line.
    QRgb at(const QImage& image, double x) const { return image.pixel(int(x), int(slider.trackRect().center().y())); }

    AdjustSlider slider;
};

TEST_F(SliderPaintTest, FillRunsFromTheCentreOrTheLeftEndToTheThumb)
{
    struct Case {
        Range range;
        double value;
        double goldAt;  // fraction of the track width that must be gold, or < 0 for none
        double plainAt; // fraction that must be plain track
    };
    const Case cases[] = {
        {{-1, 1}, 0.5, 0.62, 0.40},  // centre rightwards
        {{-1, 1}, -0.5, 0.38, 0.60}, // thumb to centre
        {{-1, 1}, 0.0, -1, 0.40},    // no fill, only the tick
        {{0, 1}, 0.5, 0.10, 0.80},   // from the left end
        {{0, 1}, 0.0, -1, 0.30},
    };
    for (const Case& c : cases) {
        const QImage image = paint(c.range, c.value);
        const QRectF track = slider.trackRect();
        if (c.goldAt >= 0)
            EXPECT_TRUE(isGold(at(image, track.left() + c.goldAt * track.width())))
                << c.range.min << ".." << c.range.max << " at " << c.value;
        EXPECT_TRUE(isTrack(at(image, track.left() + c.plainAt * track.width())))
            << c.range.min << ".." << c.range.max << " at " << c.value;
    }
    // With no fill the bipolar slider still draws its centre tick above the track.
    const QImage centred = paint({-1, 1}, 0.0);
    const QRectF track = slider.trackRect();
    // Sampled 2 pixels above the track's top at its centre, where the tick reaches but the track
    // does not.
    const QRgb tick = centred.pixel(int(track.center().x()), int(track.top()) - 2);
    EXPECT_GT(qAlpha(tick), 60);
    EXPECT_GT(qRed(tick), 60);
}

TEST_F(SliderPaintTest, OutOfRangeValueIsDrawnAtTheNearerEnd)
{
    struct Case {
        double value;
        bool atRight;
    };
    // A NaN value is drawn at the left end like a value below the range.
    for (const Case c : {Case{3.0, true}, Case{-2.0, false}, Case{std::nan(""), false}}) {
        const QImage image = paint({0, 1}, c.value);
        const QRectF track = slider.trackRect();
        const double end = c.atRight ? track.right() : track.left();
        // The thumb is drawn at the nearer end, but value() keeps the out-of-range number.
        EXPECT_DOUBLE_EQ(slider.thumbCenterX(), end) << c.value;
        // The thumb disc is text-coloured.
        const QRgb px = at(image, end);
        EXPECT_GT(qRed(px), 200) << c.value;
        EXPECT_GT(qBlue(px), 180) << c.value;
        // NaN never equals itself, so only numeric values are compared.
        if (!std::isnan(c.value))
            EXPECT_EQ(slider.value(), c.value);
    }
}

TEST_F(SliderPaintTest, ToneGradientTintsTheTrack)
{
    slider.setTone(AdjustSliderTone::Warmth);
    // At -1 the fill covers the left half, so a point 12 pixels inside the right end shows the
    // tone alone.
    const QImage image = paint({-1, 1}, -1.0); // thumb at the left: the right half shows the tone
    const QRectF track = slider.trackRect();
    const QRgb orange = at(image, track.right() - 12);
    EXPECT_GT(qRed(orange), qBlue(orange) + 30);
    slider.setTone(AdjustSliderTone::Plain);
    // Reuses the track rectangle from the first paint, since size and range are unchanged. With
    // the plain tone that point is the dark track again.
    EXPECT_TRUE(isTrack(at(paint({-1, 1}, -1.0), track.right() - 12)));
}

} // namespace
} // namespace quilra
