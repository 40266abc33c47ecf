#pragma once

#include <QSizeF>

namespace quilra {

// The workspace screen's layout decisions for one window size (logical pixels).
struct WorkspaceLayout {
    static constexpr double sideStageWidth = 320;

    bool phone = false;
    bool side = false;    // preview and stage in a row; otherwise a column with the stage below
    bool compact = false; // short window or phone: an open stage takes the status bar's room
    double toolbarHeight = 52;
    double titleLogoHeight = 26; // 0 on a phone, where the title is the text "Editor"
    double railHeight = 64;
    double railIconSize = 22;
    double railLabelSize = 10.5;
    double bottomStageMaxHeight = 200;
    double stageTopPadding = 8;

    bool operator==(const WorkspaceLayout&) const = default;
};

// Pure: depends on the window size alone. A width or height that is not a number counts as
// wide or tall (never below a breakpoint); the bottom stage height then takes its lower bound.
WorkspaceLayout layoutFor(QSizeF window);

} // namespace quilra
