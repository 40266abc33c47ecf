/*
 * Checks `layoutFor` against a table of window sizes, one row per size, with the flags and sizes
 * each must produce. Rows sit on both sides of each threshold and include NaN and infinite sides.
 * The table shows width below 720 making a phone, width of at least 1100 or height below 760
 * making the side layout when not a phone, and height below 700 or a phone making it compact.
 */
#include "features/workspace/workspace_layout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quilra;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One row of the table: the window size, then every field the layout must report for it.
struct Case {
    double width;
    double height;
    bool phone;
    bool side;
    bool compact;
    double toolbar;
    double logo;
    double rail;
    double icon;
    double label;
    double stageMax;
    double topPadding;
};

} // namespace

TEST(WorkspaceLayout, FlagsAndSizesByWindowSize)
{
    // The stage cap is 0.28 × height clamped to 120–200 off phones and 0.34 × height clamped to
    // 168–260 on phones. For example, 1000 × 400 gives 112, raised to 120. A NaN height takes the
    // lower bound and an infinite one the upper.
    const Case cases[] = {
        //  w      h     phone  side   compact tool logo rail icon label stage  top
        {1000, 800, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},  // 0.28 × 800 = 224 → 200
        {1000, 740, false, true, false, 52, 26, 64, 22, 10.5, 200, 8},   // short: side
        {1000, 760, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},  // 760 is not short
        {1200, 900, false, true, false, 52, 26, 64, 22, 10.5, 200, 8},   // wide: side
        {1100, 900, false, true, false, 52, 26, 64, 22, 10.5, 200, 8},   // exactly 1100 is wide
        {1099, 900, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},
        {1000, 650, false, true, true, 44, 22, 56, 22, 10.5, 182, 8},    // 0.28 × 650 = 182
        {1000, 700, false, true, false, 52, 26, 64, 22, 10.5, 196, 8},   // 700 is not compact
        {1000, 400, false, true, true, 44, 22, 56, 22, 10.5, 120, 8},    // 112 → 120
        {700, 900, true, false, true, 48, 0, 58, 20, 9.5, 260, 10},      // 306 → 260
        {720, 900, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},   // 720 is not a phone
        {719.5, 600, true, false, true, 48, 0, 58, 20, 9.5, 204, 10},    // 0.34 × 600 = 204
        {400, 300, true, false, true, 48, 0, 58, 20, 9.5, 168, 10},      // 102 → 168
        {1000, notANumber, false, false, false, 52, 26, 64, 22, 10.5, 120, 8},  // NaN is neither short nor compact
        {1200, notANumber, false, true, false, 52, 26, 64, 22, 10.5, 120, 8},   // the width decides
        {700, notANumber, true, false, true, 48, 0, 58, 20, 9.5, 168, 10},
        {1000, inf, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},
        {notANumber, 800, false, false, false, 52, 26, 64, 22, 10.5, 200, 8},    // NaN width: not a phone, not wide
    };
    for (const Case& c : cases) {
        const WorkspaceLayout l = layoutFor(QSizeF(c.width, c.height));
        // Tags each failed expectation with the size that produced it, so one failing row can be
        // found among all of them.
        const auto where = testing::Message() << c.width << " x " << c.height;
        EXPECT_EQ(l.phone, c.phone) << where;
        EXPECT_EQ(l.side, c.side) << where;
        EXPECT_EQ(l.compact, c.compact) << where;
        EXPECT_DOUBLE_EQ(l.toolbarHeight, c.toolbar) << where;
        EXPECT_DOUBLE_EQ(l.titleLogoHeight, c.logo) << where;
        EXPECT_DOUBLE_EQ(l.railHeight, c.rail) << where;
        EXPECT_DOUBLE_EQ(l.railIconSize, c.icon) << where;
        EXPECT_DOUBLE_EQ(l.railLabelSize, c.label) << where;
        EXPECT_DOUBLE_EQ(l.bottomStageMaxHeight, c.stageMax) << where;
        EXPECT_DOUBLE_EQ(l.stageTopPadding, c.topPadding) << where;
    }
}
