/*
 * Maps a window size to a WorkspaceLayout. The phone test uses the width, the height and width
 * breakpoints then choose the side-by-side or column arrangement and compact sizes, and the bottom
 * stage cap is a clamped share of the height.
 */
#include "features/workspace/workspace_layout.h"

#include "app/layout.h"
#include "platform/math/safe_clamp.h"

namespace quilra {

WorkspaceLayout layoutFor(QSizeF window)
{
    const double w = window.width();
    const double h = window.height();
    WorkspaceLayout l;
    // Comparisons with NaN are false, so a height that is not a number is never "short".
    l.phone = QuilraLayout::isPhone(w);
    // Example: 1000×720 is side (720 < 760), while 1000×800 stacks the stage below the preview.
    l.side = !l.phone && (h < 760 || w >= 1100);
    l.compact = l.phone || h < 700;

    if (l.phone) {
        l.toolbarHeight = 48;
        l.titleLogoHeight = 0;
        l.railHeight = 58;
        l.railIconSize = 20;
        l.railLabelSize = 9.5;
        // Example: a 600-high phone gives 600 × 0.34 = 204, which lies inside 168–260 and is kept.
        l.bottomStageMaxHeight = safeClamp(h * 0.34, 168.0, 260.0);
        l.stageTopPadding = 10;
    } else {
        l.toolbarHeight = l.compact ? 44 : 52;
        l.titleLogoHeight = l.compact ? 22 : 26;
        l.railHeight = l.compact ? 56 : 64;
        l.railIconSize = 22;
        l.railLabelSize = 10.5;
        // Example: a 900-high window gives 252, which is clamped down to 200.
        l.bottomStageMaxHeight = safeClamp(h * 0.28, 120.0, 200.0);
        l.stageTopPadding = 8;
    }
    return l;
}

} // namespace quilra
