/*
 * Checks three small workspace widgets: that InspectorRow lays out a fixed-width, eliding label
 * column, its control and a trailing widget across one row; that CompactSwitch reacts only to
 * clicks on its drawn switch and leaves its value to its owner; and that LabeledSlider passes its
 * label, range, divisions and tone through unchanged.
 */
#include "features/workspace/widgets/compact_switch.h"
#include "features/workspace/widgets/inspector_row.h"
#include "features/workspace/widgets/labeled_slider.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quilra {
namespace {

TEST(InspectorRowTest, LabelColumnControlAndTrailingShareTheRow)
{
    auto* control = new QWidget;
    auto* trailing = new QLabel(QStringLiteral("Off"));
    InspectorRow row(QStringLiteral("A label far too long for its column"), control, trailing);
    row.resize(300, 100);
    row.show();
    // Showing the row and then processing events lets its layout run, so the geometry checks below
    // see final positions rather than defaults.
    QCoreApplication::processEvents();
    EXPECT_EQ(row.height(), InspectorRow::rowHeight + 2);
    auto* label = row.findChild<QLabel*>(QStringLiteral("inspectorRowLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->width(), InspectorRow::labelWidth);
    // The label is too long for labelWidth, so its shown text is cut and ends with an ellipsis
    // (U+2026), and the full text moves into the tooltip.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), row.label());
    EXPECT_EQ(control->x(), InspectorRow::labelWidth);
    // QRect::right() is left + width - 1, so the gap is trailing.x - right - 1; for example, a
    // control ending at x 249 and a trailing widget starting at 254 give a gap of 4.
    EXPECT_EQ(trailing->x() - control->geometry().right() - 1, InspectorRow::trailingGap);
    EXPECT_EQ(trailing->geometry().right(), row.width() - 1);

    // A short label fits its column, so it is shown whole and the tooltip is cleared.
    row.setLabel(QStringLiteral("Plate"));
    EXPECT_EQ(label->text(), QStringLiteral("Plate"));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST(CompactSwitchTest, OnlyTheDrawnSwitchReportsAndTheOwnerKeepsTheValue)
{
    QWidget host;
    auto* sw = new CompactSwitch(&host);
    // The widget is made 200 wide, far wider than the drawn switch, so a click inside the widget
    // can still miss the switch.
    sw->setGeometry(0, 0, 200, sw->sizeHint().height());
    host.show();
    QSignalSpy changed(sw, &CompactSwitch::valueChanged);
    const QRectF drawn = sw->switchRect();
    EXPECT_NEAR(drawn.width(), 52 * CompactSwitch::scale, 0.01);
    EXPECT_LT(drawn.left(), 1.0); // anchored at the left edge

    // x 150 lies inside the widget but to the right of the drawn switch, so no signal is expected.
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(150, sw->height() / 2)); // beside it
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseClick(sw, Qt::LeftButton, {}, drawn.center().toPoint());
    ASSERT_EQ(changed.count(), 1);
    // The click reports the requested new value (true), but value() stays false until the owner
    // calls setValue.
    EXPECT_TRUE(changed[0][0].toBool());
    EXPECT_FALSE(sw->value());
    sw->setValue(true);
    // Once the owner has set true, the same click requests false.
    QTest::mouseClick(sw, Qt::LeftButton, {}, drawn.center().toPoint());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed[1][0].toBool());
}

TEST(LabeledSliderTest, IsAnAdjustSliderWithTheGivenInputs)
{
    LabeledSlider slider(QStringLiteral("Opacity"), 0, 1, 20, AdjustSliderTone::Saturation);
    EXPECT_EQ(slider.label(), QStringLiteral("Opacity"));
    EXPECT_EQ(slider.minimum(), 0.0);
    EXPECT_EQ(slider.maximum(), 1.0);
    EXPECT_EQ(slider.divisions(), std::optional<int>(20));
    EXPECT_EQ(slider.tone(), AdjustSliderTone::Saturation);
    // With divisions and tone left out, the slider is continuous and uses the Plain tone.
    LabeledSlider continuous(QStringLiteral("Zoom"), 1, 5);
    EXPECT_FALSE(continuous.divisions().has_value());
    EXPECT_EQ(continuous.tone(), AdjustSliderTone::Plain);
}

} // namespace
} // namespace quilra
