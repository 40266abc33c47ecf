/*
 * Installs paint-event filters that print marker lines to standard output, each at most once, but
 * only when the environment variable is set. FirstFrameProbe watches the rail and bar for the
 * shell's first paint. One GridFrameProbe per gallery grid watches that grid's viewport for its
 * first paint with entries and its first paint with every visible thumbnail held. Printing is
 * deferred through a zero-delay timer so that each line follows its paint.
 */
#include "app/first_frame_probe.h"

#include "app/navigation_bar.h"
#include "app/navigation_rail.h"
#include "features/library/gallery_grid.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace quilra {

namespace {

// Writes `line` once this paint has been flushed to the window.
void announceAfterPaint(QObject* context, const char* line)
{
    // The zero-delay timer fires after the current paint event returns; the context drops the call
    // if the probe is gone by then.
    QTimer::singleShot(0, context, [line] {
        std::fputs(line, stdout);
        std::fflush(stdout);
    });
}

class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_announced) {
            // One probe serves both rail and bar, so this flag lets whichever paints first make
            // the only announcement.
            _announced = true;
            announceAfterPaint(this, "first-frame\n");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _announced = false;
};

// The library grid's first frame with tiles, and its first frame with every visible tile's
// picture in place.
class GridFrameProbe : public QObject {
public:
    // Parented to the grid, so the probe is deleted along with it.
    GridFrameProbe(GalleryGrid* grid) : QObject(grid), _grid(grid) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Paints of a grid with no entries count towards neither announcement.
        if (event->type() != QEvent::Paint || !_grid || _grid->entries().isEmpty())
            return QObject::eventFilter(watched, event);
        if (!_tiles) {
            _tiles = true;
            announceAfterPaint(this, "grid-frame\n");
        }
        // Nothing pending before this paint: it shows every visible picture.
        if (!_pictures && _grid->heldThumbnails() > 0 && _grid->pendingThumbnails() == 0) {
            _pictures = true;
            announceAfterPaint(this, "grid-pictures\n");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<GalleryGrid> _grid;
    bool _tiles = false;
    bool _pictures = false;
};

} // namespace

void announceFirstFrameIfAsked(QWidget* root)
{
    if (!root || qEnvironmentVariableIsEmpty("QUILRA_ANNOUNCE_FIRST_FRAME"))
        return;
    auto* probe = new FirstFrameProbe(root);
    for (QWidget* w : root->findChildren<NavigationRail*>())
        w->installEventFilter(probe);
    for (QWidget* w : root->findChildren<NavigationBar*>())
        w->installEventFilter(probe);
    for (GalleryGrid* grid : root->findChildren<GalleryGrid*>())
        grid->viewport()->installEventFilter(new GridFrameProbe(grid));
}

} // namespace quilra
