#pragma once

class QWidget;

namespace quilra {

// A developer aid for measuring start-up: when QUILRA_ANNOUNCE_FIRST_FRAME is set, the first
// painted frame of the shell under `root` writes "first-frame" and a newline to standard
// output; the library grid's first frame with tiles writes "grid-frame", and its first frame
// with every visible tile's picture "grid-pictures". Nothing happens otherwise.
void announceFirstFrameIfAsked(QWidget* root);

} // namespace quilra
