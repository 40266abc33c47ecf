/*
 * Tests the six-pill adjust pane bar. Setting the selection highlights one pill, while a click
 * only emits `selected` with its index and leaves the highlight to the owner. Passing the same
 * items again keeps the existing pill objects, and a bar too narrow for its pills scrolls the
 * chosen pill into view.
 */
#include "widgets/adjust_segment_bar.h"
#include "widgets/segment_pill.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quilra {
namespace {

// Six panes, each an icon name and a label; index 2 is "Curve" and index 5 is "Mask".
QList<AdjustSegmentItem> adjustPanes()
{
    return {{QStringLiteral("light_mode"), QStringLiteral("Light")}, {QStringLiteral("palette"), QStringLiteral("Color")},
            {QStringLiteral("show_chart"), QStringLiteral("Curve")}, {QStringLiteral("colorize"), QStringLiteral("HSL")},
            {QStringLiteral("auto_awesome"), QStringLiteral("FX")},  {QStringLiteral("filter_center_focus"), QStringLiteral("Mask")}};
}

TEST(AdjustSegmentBarTest, HighlightsTheGivenPaneAndReportsClicksWithoutSelecting)
{
    AdjustSegmentBar bar(adjustPanes());
    bar.resize(600, AdjustSegmentBar::barHeight);
    bar.show();
    bar.setSelectedIndex(2);
    for (int i = 0; i < bar.count(); ++i)
        EXPECT_EQ(bar.pill(i)->isSelected(), i == 2) << i;
    EXPECT_EQ(bar.pill(2)->text(), QStringLiteral("Curve"));

    QSignalSpy selected(&bar, &AdjustSegmentBar::selected);
    // Found by object name, which ties "segmentPill5" to the sixth item.
    auto* mask = bar.findChild<QAbstractButton*>(QStringLiteral("segmentPill5"));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->text(), QStringLiteral("Mask"));
    QTest::mouseClick(mask, Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 5);
    EXPECT_EQ(bar.selectedIndex(), 2); // the owner decides
    EXPECT_TRUE(bar.pill(2)->isSelected());
}

TEST(AdjustSegmentBarTest, SameItemsKeepThePillsAndNarrowBarsScrollToTheSelection)
{
    AdjustSegmentBar bar(adjustPanes());
    SegmentPill* first = bar.pill(0);
    // Equal pointers before and after show that the same items do not rebuild the pills.
    bar.setItems(adjustPanes());
    EXPECT_EQ(bar.pill(0), first);

    bar.resize(140, AdjustSegmentBar::barHeight);
    bar.show();
    // Lets the layout run so that the scroll bar gets a range at 140 pixels wide.
    QCoreApplication::processEvents();
    ASSERT_GT(bar.horizontalScrollBar()->maximum(), 0);
    bar.setSelectedIndex(5);
    // The visible strip in content coordinates starts at the scroll value and is as wide as the
    // viewport.
    const QRect visible(bar.horizontalScrollBar()->value(), 0, bar.viewport()->width(), AdjustSegmentBar::barHeight);
    EXPECT_TRUE(visible.contains(bar.pill(5)->geometry())) << bar.horizontalScrollBar()->value();
    EXPECT_EQ(bar.height(), AdjustSegmentBar::barHeight);
}

} // namespace
} // namespace quilra
