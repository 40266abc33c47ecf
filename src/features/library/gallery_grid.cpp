/*
 * Lays out a scrolling grid of folder and photo tiles, fetches photo thumbnails from an image
 * service and paints them, and turns mouse and keyboard input into tap, double-tap and menu
 * signals. GalleryGridMetrics turns a viewport width and an entry count into columns, tile sizes
 * and the tile range for a scroll band; the grid recomputes it in _relayout and uses it for
 * painting, hit tests and focus moves. Thumbnails are fetched lazily: geometry or scroll changes
 * only set _thumbsDirty, and the next paintEvent runs _updateThumbnails, which prunes, requests
 * and then prefetches. Settled tiles are composed once into cached images keyed by path,
 * selection, name and picture, and each paint composes at most composesPerPaint of them.
 */
#include "features/library/gallery_grid.h"

#include "app/theme.h"
#include "data/raw_preview.h"
#include "features/library/gallery_tile_painter.h"
#include "platform/math/safe_clamp.h"
#include "widgets/focus_ring.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quilra {

// ---- metrics ----

GalleryGridMetrics GalleryGridMetrics::forWidth(double width, int count)
{
    GalleryGridMetrics m;
    m.count = std::max(0, count);
    // The margin is taken off both sides; the floor of 1 keeps a zero-width or negative-width
    // viewport from giving zero or negative tile sizes.
    const double usable = std::max(1.0, width - 2 * margin);
    // The fewest columns for which (usable - gap * (n - 1)) / n <= maxTileWidth.
    m.columns = std::max(1, int(std::ceil((usable + gap) / (maxTileWidth + gap) - 1e-9)));
    // For width 800: (776 - 4 * 10) / 5 = 147.2 wide and 147.2 / 0.82 = about 179.51 high.
    m.tileWidth = std::max(1.0, (usable - gap * (m.columns - 1)) / m.columns);
    m.tileHeight = m.tileWidth / ratio;
    // Ceiling division: 12 entries in 5 columns give 3 rows, and 0 entries give 0 rows.
    m.rows = (m.count + m.columns - 1) / m.columns;
    return m;
}

QRectF GalleryGridMetrics::tileRect(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    // Index 7 in 5 columns is row 1, column 2, so its left is 12 + 2 * 157.2 = 326.4 and its top
    // is 12 + 189.51 = 201.51, in content coordinates.
    return {margin + column * (tileWidth + gap), margin + row * (tileHeight + gap), tileWidth, tileHeight};
}

int GalleryGridMetrics::contentHeight() const
{
    if (rows == 0)
        return 0;
    // The margin counts above and below, with a gap only between rows: 3 rows of 179.51 give 24 +
    // 538.54 + 20, rounded up to 583.
    return int(std::ceil(2 * margin + rows * tileHeight + (rows - 1) * gap));
}

std::pair<int, int> GalleryGridMetrics::rangeIn(double top, double bottom) const
{
    // Returns an empty half-open range [first, last); callers loop from first to last, so {0, 0}
    // paints and requests nothing.
    if (count == 0 || bottom <= top)
        return {0, 0};
    const double pitch = tileHeight + gap;
    // A row meets the band when its bottom, margin + r * pitch + tileHeight, is below top. With
    // top 250 and pitch 189.51, (250 - 191.51) / 189.51 floors to 0, so the first row is 1, since
    // row 0 ends at 191.51.
    const int firstRow = std::max(0, int(std::floor((top - margin - tileHeight) / pitch)) + 1);
    // A row meets the band when its top, margin + r * pitch, is above bottom; the last row is
    // capped at the final row.
    const int lastRow = std::min(rows - 1, int(std::floor((bottom - margin) / pitch)));
    if (lastRow < firstRow)
        return {0, 0};
    // The last row may be short, so the end index is capped at count.
    return {std::min(count, firstRow * columns), std::min(count, (lastRow + 1) * columns)};
}

// ---- grid ----

GalleryGrid::GalleryGrid(QWidget* parent, ImageService* service)
    : QAbstractScrollArea(parent), _service(service ? service : &ImageService::shared()), _tapTimer(new QTimer(this)),
      _longPressTimer(new QTimer(this)), _spinnerTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("galleryGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The ring goes around the current tile, not the whole grid.
    setProperty(FocusRings::ownsFocusRing, true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    // A tap waits on _tapTimer for the double-click interval, so that a double click does not also
    // emit tapped.
    _tapTimer->setSingleShot(true);
    _longPressTimer->setSingleShot(true);
    _longPressTimer->setInterval(longPressMs);
    // The spinner advances 30 degrees every 50 ms, one full turn in 600 ms, and repaints the whole
    // viewport each step.
    _spinnerTimer->setInterval(50);
    connect(_tapTimer, &QTimer::timeout, this, &GalleryGrid::_fireTap);
    connect(_longPressTimer, &QTimer::timeout, this, [this] {
        // The press may have been released, moved too far or landed on a folder; only image tiles
        // open a menu.
        if (_pressIndex < 0 || !_hasMenu(_pressIndex))
            return;
        // Marks the press as spent, so the release that follows neither taps nor opens the menu
        // again.
        _longPressed = true;
        Q_EMIT menuRequested(_entries.at(_pressIndex), menuPoint(_pressIndex));
    });
    connect(_spinnerTimer, &QTimer::timeout, this, [this] {
        _spinnerAngle = (_spinnerAngle + 30) % 360;
        viewport()->update();
    });
}

GalleryGrid::~GalleryGrid()
{
    // Leaves no tickets outstanding with the service for a grid being destroyed.
    _cancelRequests();
}

void GalleryGrid::_cancelRequests()
{
    // Cancels both kinds of request: those of held thumbnails and those made ahead of scrolling.
    // It does not clear _thumbs; callers that need that do it themselves.
    for (auto it = _thumbs.begin(); it != _thumbs.end(); ++it) {
        if (it->ticket)
            _service->cancel(it->ticket);
    }
    for (const ImageService::Ticket ticket : std::as_const(_ahead)) {
        if (ticket)
            _service->cancel(ticket);
    }
    _ahead.clear();
}

void GalleryGrid::setImageService(ImageService* service)
{
    _cancelRequests();
    // Held thumbnails came from the previous service, so all of them are dropped; marking the grid
    // dirty makes the next paint ask the new service for the tiles in view.
    _thumbs.clear();
    _service = service ? service : &ImageService::shared();
    _thumbsDirty = true;
    viewport()->update();
}

void GalleryGrid::setEntries(const QList<GalleryEntry>& entries)
{
    // An equal list changes nothing, so neither the layout nor the scroll position is touched.
    if (entries == _entries)
        return;
    _entries = entries;
    _indexOf.clear();
    _indexOf.reserve(_entries.size());
    for (int i = 0; i < _entries.size(); ++i)
        _indexOf.insert(_entries.at(i).path, i);
    if (!_focusPath.isEmpty() && !_indexOf.contains(_focusPath))
        _focusPath.clear();
    // A tap waiting for its double-click interval refers to the old list.
    _tapTimer->stop();
    _tapIndex = -1;
    // A press on the old list must not turn into a tap or a long press on whatever entry now has
    // that index.
    _pressIndex = -1;
    _longPressTimer->stop();
    // The scroll value is kept and the scroll bar clamps it to the new range; thumbnails are
    // refreshed on the next paint.
    _relayout();
    viewport()->update();
}

void GalleryGrid::setSelection(const QStringList& paths)
{
    // Compared as a set, so a reordered or duplicated list that selects the same paths causes no
    // repaint.
    QSet<QString> selection(paths.begin(), paths.end());
    if (selection == _selection)
        return;
    _selection = std::move(selection);
    viewport()->update();
}

void GalleryGrid::resetView()
{
    // A grid that keeps the keyboard starts again from the first tile.
    _focusPath = hasFocus() && !_entries.isEmpty() ? _entries.first().path : QString();
    // A change of value reaches scrollContentsBy, which marks the thumbnails dirty.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

bool GalleryGrid::setCurrentPath(const QString& path)
{
    // An unknown path maps to -1, so the focus and the scroll position stay as they were.
    const int index = _indexOf.value(path, -1);
    if (index < 0)
        return false;
    _setFocusIndex(index);
    return true;
}

void GalleryGrid::_relayout()
{
    _metrics = GalleryGridMetrics::forWidth(viewport()->width(), int(_entries.size()));
    QScrollBar* bar = verticalScrollBar();
    // The range is how far the content overhangs the viewport, zero when everything fits.
    bar->setRange(0, std::max(0, _metrics.contentHeight() - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    // An arrow or wheel step scrolls a quarter of a tile height.
    bar->setSingleStep(std::max(1, int(_metrics.tileHeight / 4)));
    _thumbsDirty = true;
}

QRect GalleryGrid::tileRect(int index) const
{
    if (index < 0 || index >= _entries.size())
        return {};
    // Moves from content coordinates into viewport coordinates by the current scroll value.
    const QRectF r = _metrics.tileRect(index).translated(0, -verticalScrollBar()->value());
    // Whole pixels, so neighbouring tiles keep their gaps exact and the frames stay crisp.
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    // Width and height come from the rounded edges, so a tile ends exactly where the gap to its
    // neighbour starts: edges 159.2 and 306.4 give left 159 and width 147.
    return QRect(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
}

QRect GalleryGrid::moreRect(int index) const
{
    const QRect tile = tileRect(index);
    // QRect::right() is one less than the exclusive edge, hence the + 1; the square button sits 2
    // pixels in from the right and 2 below the top. A tile at left 12 and width 147 puts it at x
    // 133.
    return QRect(tile.right() + 1 - 2 - moreSize, tile.top() + 2, moreSize, moreSize);
}

int GalleryGrid::indexAt(QPoint pos) const
{
    const auto [first, last] = visibleRange();
    // Only tiles at least partly in view are tested, so a point over the margin or a gap gives -1.
    for (int i = first; i < last; ++i) {
        if (tileRect(i).contains(pos))
            return i;
    }
    return -1;
}

int GalleryGrid::focusedIndex() const
{
    // -1 when no tile has the focus or its path left the list.
    return _focusPath.isEmpty() ? -1 : _indexOf.value(_focusPath, -1);
}

QPoint GalleryGrid::menuPoint(int index) const
{
    const QRect tile = tileRect(index);
    return viewport()->mapToGlobal(QPoint(tile.right() + 1 - 8, tile.top() + 24));
}

std::pair<int, int> GalleryGrid::visibleRange() const
{
    const double top = verticalScrollBar()->value();
    return _metrics.rangeIn(top, top + viewport()->height());
}

int GalleryGrid::pendingThumbnails() const
{
    int n = 0;
    // Counted by a linear scan on each call; _requestAhead calls this whenever it runs.
    for (auto it = _thumbs.cbegin(); it != _thumbs.cend(); ++it)
        n += it->state == Thumb::State::pending ? 1 : 0;
    return n;
}

int GalleryGrid::sharpeningThumbnails() const
{
    int n = 0;
    for (auto it = _thumbs.cbegin(); it != _thumbs.cend(); ++it)
        n += it->sharpening ? 1 : 0;
    return n;
}

bool GalleryGrid::_hasMenu(int index) const
{
    // Only image entries have a "more" button and a menu; folders and -1 have neither.
    return index >= 0 && index < _entries.size() && _entries.at(index).kind == GalleryEntryKind::image;
}

// ---- thumbnails ----

void GalleryGrid::_updateThumbnails()
{
    const auto [first, last] = visibleRange();
    // The keep window reaches two screens of tiles each way: with 20..40 in view it spans [-20,
    // 80).
    const int page = std::max(1, last - first);
    const int keepFirst = first - 2 * page;
    const int keepLast = last + 2 * page;
    for (auto it = _thumbs.begin(); it != _thumbs.end();) {
        const int index = _indexOf.value(it.key(), -1);
        const bool inView = index >= first && index < last;
        const bool kept = index >= keepFirst && index < keepLast;
        // A request of a tile out of view gives up its place in the queue; a picture is
        // held a little longer so that scrolling back is served at once (a stand-in asks
        // for its replacement again then).
        if (index < 0 || (it->state == Thumb::State::pending && !inView) || !kept) {
            if (it->ticket)
                _service->cancel(it->ticket);
            _tiles.remove(it.key());
            it = _thumbs.erase(it);
        } else {
            if (it->sharpening && !inView && it->ticket) {
                _service->cancel(it->ticket);
                it->ticket = 0;
            }
            ++it;
        }
    }
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        const int index = _indexOf.value(it.key(), -1);
        // Composed tiles follow the same keep window as the thumbnails.
        if (index < keepFirst || index >= keepLast)
            it = _tiles.erase(it);
        else
            ++it;
    }
    for (int i = first; i < last; ++i) {
        const GalleryEntry& e = _entries.at(i);
        if (e.kind != GalleryEntryKind::image)
            continue;
        const auto it = _thumbs.constFind(e.path);
        if (it == _thumbs.cend() || (it->sharpening && !it->ticket))
            _request(e);
    }
    _updateSpinner();
    _requestAhead();
}

void GalleryGrid::_request(const GalleryEntry& entry)
{
    // A tile that shows a stand-in keeps it while it asks again.
    Thumb& thumb = _thumbs[entry.path];
    // Thumb stays pending when it is new, so only its flags are set here.
    thumb.hostDecoded = HostDecodableImage::needsHostDecode(entry.path);
    thumb.raw = thumb.hostDecoded && RawPreview::isRawPath(entry.path);
    ++_requests;
    const QString path = entry.path;
    // A tile asked for ahead is now in view: its request takes its place among these.
    if (const ImageService::Ticket ahead = _ahead.take(path))
        _service->cancel(ahead);
    const ImageService::Ticket ticket = _service->requestTile(
        path, tilePicture.cacheWidth, _devicePictureBox(), this, [this, path](const QImage& image, bool final) {
            auto it = _thumbs.find(path);
            if (it == _thumbs.end())
                return;
            // A zero ticket means the answer came before requestTile returned, while no ticket had
            // been stored.
            const bool waited = it->ticket != 0;
            // A final answer clears the ticket, so _cancelRequests and the pruning no longer
            // cancel it.
            if (final)
                it->ticket = 0;
            // A sharper picture that does not come leaves the stand-in in place.
            if (!image.isNull()) {
                it->state = Thumb::State::ready;
                it->source = image;
            } else if (it->state != Thumb::State::ready) {
                it->state = Thumb::State::failed;
            }
            it->sharpening = !final && it->state == Thumb::State::ready;
            // A cache hit is answered inside the paint that asked; later answers repaint.
            const int index = _indexOf.value(path, -1);
            if (waited && index >= 0)
                viewport()->update(tileRect(index));
            if (waited) {
                _updateSpinner();
                _requestAhead();
            }
        });
    auto it = _thumbs.find(path);
    // The ticket is stored only while an answer is still due; a final answer given inside
    // requestTile leaves none to store.
    if (it != _thumbs.end() && (it->state == Thumb::State::pending || it->sharpening))
        it->ticket = ticket;
}

QSize GalleryGrid::devicePictureBox(const GalleryGridMetrics& metrics, qreal dpr)
{
    // Height excludes the name strip: a tile of 147.2 by 179.51 at ratio 2 gives 295 by
    // ceil(149.51 * 2) = 300 device pixels.
    return QSize(int(std::ceil(metrics.tileWidth * dpr)),
                 int(std::ceil(std::max(0.0, metrics.tileHeight - nameHeight) * dpr)));
}

QSize GalleryGrid::_devicePictureBox() const
{
    return devicePictureBox(_metrics, devicePixelRatioF());
}

void GalleryGrid::_requestAhead()
{
    // Only once every tile in view is in: the screen that scrolling shows next.
    const auto [first, last] = visibleRange();
    const int page = last - first;
    // The window is one screen past the view in the scroll direction: with 20..40 in view it is
    // 40..60 going down and 0..20 going up.
    int from = _scrollingUp ? first - page : last;
    int to = _scrollingUp ? first : last + page;
    from = std::max(0, from);
    to = std::min(int(_entries.size()), to);
    // While any thumbnail in view is pending, or nothing is in view, every request made ahead is
    // cancelled and none is made.
    const bool idle = pendingThumbnails() == 0 && page > 0;
    for (auto it = _ahead.begin(); it != _ahead.end();) {
        const int index = _indexOf.value(it.key(), -1);
        if (!idle || index < from || index >= to) {
            if (it.value())
                _service->cancel(it.value());
            it = _ahead.erase(it);
        } else {
            ++it;
        }
    }
    if (!idle)
        return;
    for (int i = from; i < to; ++i) {
        const GalleryEntry& e = _entries.at(i);
        // Photos already held or already asked for ahead are skipped.
        if (e.kind != GalleryEntryKind::image || _thumbs.contains(e.path) || _ahead.contains(e.path))
            continue;
        const QString path = e.path;
        // Held while asked: an answer from the memory cache comes inside requestTile.
        _ahead.insert(path, 0);
        const ImageService::Ticket ticket = _service->requestTile(
            path, tilePicture.cacheWidth, _devicePictureBox(), this,
            [this, path](const QImage&, bool) { _ahead.remove(path); }, true);
        // The entry can be gone already, removed by an answer given inside requestTile, and then
        // the ticket is not stored.
        if (auto it = _ahead.find(path); it != _ahead.end())
            *it = ticket;
    }
}

void GalleryGrid::_updateSpinner()
{
    bool spinning = false;
    for (auto it = _thumbs.cbegin(); it != _thumbs.cend() && !spinning; ++it)
        spinning = it->hostDecoded && it->state == Thumb::State::pending;
    // The spinner runs only while a host-decoded photo is still pending; other pending tiles draw
    // a plain box and need no timer.
    if (spinning && !_spinnerTimer->isActive())
        _spinnerTimer->start();
    else if (!spinning)
        _spinnerTimer->stop();
}

// ---- painting ----

void GalleryGrid::paintEvent(QPaintEvent* event)
{
    ++_paints;
    // Asked for here, once the layout has settled: only tiles that are painted ask.
    if (_thumbsDirty) {
        _thumbsDirty = false;
        _updateThumbnails();
    }
    QPainter p(viewport());
    // The viewport is marked opaque, so Qt does not clear it and each paint fills its own exposed
    // area first.
    p.fillRect(event->rect(), QuilraTheme::background());
    // Each paint may compose at most composesPerPaint new tile images; _paintTile spends this
    // budget.
    _composeBudget = composesPerPaint;
    bool deferred = false;
    const auto [first, last] = visibleRange();
    for (int i = first; i < last; ++i) {
        const QRect rect = tileRect(i);
        // A tile's focus ring lies just outside it.
        if (rect.adjusted(-6, -6, 6, 6).intersects(event->rect()))
            deferred = !_paintTile(p, i, rect) || deferred;
    }
    // Tiles left for later are composed in the next paints, so one paint never holds the
    // event loop for long while a page of thumbnails arrives.
    if (deferred)
        QTimer::singleShot(0, this, [this] { viewport()->update(); });
}

bool GalleryGrid::_paintTile(QPainter& p, int index, const QRect& rect)
{
    const GalleryEntry& entry = _entries.at(index);
    const qreal dpr = devicePixelRatioF();
    TileLook look;
    look.name = entry.name;
    look.folder = entry.kind == GalleryEntryKind::folder;
    look.selected = _selection.contains(entry.path);
    look.more = _hasMenu(index);
    look.spinnerAngle = _spinnerAngle;
    const Thumb* thumb = nullptr;
    if (!look.folder) {
        auto it = _thumbs.constFind(entry.path);
        if (it != _thumbs.cend()) {
            thumb = &*it;
            look.raw = it->raw;
            switch (it->state) {
            case Thumb::State::pending:
                look.picture = it->hostDecoded ? TileLook::Picture::spinner : TileLook::Picture::box;
                break;
            case Thumb::State::failed:
                look.picture = TileLook::Picture::placeholder;
                break;
            case Thumb::State::ready:
                look.picture = TileLook::Picture::image;
                break;
            }
        }
    }
    // A photo with no Thumb entry yet is not settled and is drawn uncached in its default look.
    const bool settled = look.folder || (thumb && thumb->state != Thumb::State::pending);
    // The picture's cache key tells a composed tile whether the picture it was built with has
    // since changed; a tile without a picture uses 0.
    const qint64 picture = look.picture == TileLook::Picture::image ? thumb->source.cacheKey() : 0;
    auto it = _tiles.find(entry.path);
    // A cached image is reusable as a frame only if it matches the tile's device size, selection
    // and name.
    const bool framed = it != _tiles.end() && !it->image.isNull() && it->image.size() == rect.size() * dpr
        && it->selected == look.selected && it->name == look.name;
    const bool composed = framed && it->picture == picture;
    bool done = true;
    if (settled && !composed && _composeBudget <= 0) {
        // Over this paint's budget: composed in a later paint. Until then a tile shows the
        // picture it had (a stand-in stays until its replacement is drawn), else it waits.
        if (framed) {
            // Draws the tile's last cached image even though its picture has changed since.
            p.drawImage(rect.topLeft(), it->image);
        } else {
            look.picture = TileLook::Picture::box;
            paintGalleryTile(p, rect, look, QImage(), dpr);
        }
        done = false;
    } else if (!settled) {
        // Still waiting: drawn each time (the spinner turns).
        paintGalleryTile(p, rect, look, QImage(), dpr);
    } else {
        // A settled tile is composed once and then only copied, so scrolling costs a blit per tile.
        TileImage& tile = _tiles[entry.path];
        const QSize device = rect.size() * dpr;
        if (!composed) {
            --_composeBudget;
            // The image is sized in device pixels with the ratio set, so drawImage places it at
            // the tile's logical size.
            tile.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
            tile.image.setDevicePixelRatio(dpr);
            tile.image.fill(Qt::transparent);
            tile.selected = look.selected;
            tile.name = look.name;
            tile.picture = picture;
            const QRect local(QPoint(0, 0), rect.size());
            const QImage baked = look.picture == TileLook::Picture::image
                ? bakeTilePicture(thumb->source, tileUpperRect(local).size(), dpr)
                : QImage();
            QPainter q(&tile.image);
            paintGalleryTile(q, local, look, baked, dpr);
        }
        p.drawImage(rect.topLeft(), tile.image);
    }
    // The focus ring is drawn on top of the copy, not baked in, so moving the focus never
    // recomposes a tile.
    if (index == focusedIndex() && FocusRings::hasKeyboardFocus(this))
        paintTileFocus(p, rect);
    return done;
}

// ---- geometry and scrolling ----

void GalleryGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The focused index is read before the relayout so that the same tile can be scrolled back
    // into view in the new columns.
    const int focused = focusedIndex();
    _relayout();
    if (focused >= 0 && hasFocus())
        _ensureVisible(focused);
}

void GalleryGrid::scrollContentsBy(int, int dy)
{
    // Qt passes the old value minus the new one, so a positive dy means scrolling towards the top;
    // a zero dy keeps the last direction.
    if (dy != 0)
        _scrollingUp = dy > 0;
    // Nothing is scrolled in place: the whole viewport repaints, and the thumbnails are
    // reconsidered on that paint.
    _thumbsDirty = true;
    viewport()->update();
}

void GalleryGrid::_ensureVisible(int index)
{
    const QRectF r = _metrics.tileRect(index);
    QScrollBar* bar = verticalScrollBar();
    const double top = bar->value();
    const double bottom = top + viewport()->height();
    // The margin is kept as a border above or below: a tile at 201.51 scrolls to 189.
    if (r.top() - GalleryGridMetrics::margin < top)
        bar->setValue(int(std::floor(r.top() - GalleryGridMetrics::margin)));
    else if (r.bottom() + GalleryGridMetrics::margin > bottom)
        bar->setValue(int(std::ceil(r.bottom() + GalleryGridMetrics::margin - viewport()->height())));
}

void GalleryGrid::_setFocusIndex(int index)
{
    if (index < 0 || index >= _entries.size())
        return;
    const int old = focusedIndex();
    _focusPath = _entries.at(index).path;
    _ensureVisible(index);
    if (old >= 0)
        viewport()->update(tileRect(old).adjusted(-6, -6, 6, 6));
    viewport()->update(tileRect(index).adjusted(-6, -6, 6, 6));
}

bool GalleryGrid::_inView(int index) const
{
    const QRect tile = tileRect(index);
    // An index out of range gives an empty rect, so -1 counts as out of view.
    if (!tile.isValid())
        return false;
    const QRect view = viewport()->rect();
    // A view lower than a tile never holds a whole one: there, showing part of it counts.
    return tile.height() > view.height() ? tile.intersects(view) : view.contains(tile);
}

int GalleryGrid::_firstInView() const
{
    const auto [first, last] = visibleRange();
    for (int i = first; i < last; ++i) {
        if (_inView(i))
            return i;
    }
    // With no tile wholly in view, it falls back to the first tile partly shown, capped at the
    // last entry; an empty range gives 0.
    return std::min(first, int(_entries.size()) - 1);
}

void GalleryGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard starts where the user looks: the current tile while it is in view, else
    // the first tile in view, so the first arrow never scrolls away from it.
    if (!_entries.isEmpty() && !_inView(focusedIndex()))
        _focusPath = _entries.at(_firstInView()).path;
    viewport()->update();
}

void GalleryGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- pointer ----

void GalleryGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // A press over a gap or the margin gives -1, and no tap, menu or focus change follows from it.
    _pressIndex = indexAt(pos);
    _pressPos = pos;
    _longPressed = false;
    _pressOnMore = _pressIndex >= 0 && _hasMenu(_pressIndex) && moreRect(_pressIndex).contains(pos);
    if (_pressIndex >= 0) {
        _setFocusIndex(_pressIndex);
        // A press on the "more" button opens the menu on release instead, so it starts no
        // long-press timer.
        if (_hasMenu(_pressIndex) && !_pressOnMore)
            _longPressTimer->start();
    }
    event->accept();
}

void GalleryGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is off, so moves arrive only while a button is down; moving past the drag
    // distance cancels the long press.
    if (_longPressTimer->isActive()
        && (event->position().toPoint() - _pressPos).manhattanLength() > QApplication::startDragDistance())
        _longPressTimer->stop();
    event->accept();
}

void GalleryGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    _longPressTimer->stop();
    const int index = indexAt(event->position().toPoint());
    const int pressed = _pressIndex;
    _pressIndex = -1;
    event->accept();
    // Set by a double click: this is its second release, so it is consumed here.
    if (_swallowRelease) {
        _swallowRelease = false;
        return;
    }
    // No tap after a long press, for a press over no tile, or when the release lands on a
    // different tile.
    if (_longPressed || pressed < 0 || index != pressed)
        return;
    if (_pressOnMore) {
        // The menu opens only if the release is still inside the button; released elsewhere, the
        // press is dropped.
        if (moreRect(index).contains(event->position().toPoint()))
            Q_EMIT menuRequested(_entries.at(index), menuPoint(index));
        return;
    }
    _tapIndex = index;
    _tapModifiers = event->modifiers();
    // The tap fires only if no double click stops this timer first.
    _tapTimer->start(QApplication::doubleClickInterval());
}

void GalleryGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    const int index = indexAt(pos);
    _tapTimer->stop();
    _longPressTimer->stop();
    _tapIndex = -1;
    // The second release of a double click is no tap of its own.
    _swallowRelease = true;
    _pressIndex = index;
    // A double click on the "more" button does nothing.
    if (index < 0 || (_hasMenu(index) && moreRect(index).contains(pos)))
        return;
    Q_EMIT doubleTapped(_entries.at(index));
}

void GalleryGrid::_fireTap()
{
    const int index = _tapIndex;
    _tapIndex = -1;
    // The index is checked again because the list can change while the timer runs.
    if (index < 0 || index >= _entries.size())
        return;
    Q_EMIT tapped(_entries.at(index), _tapModifiers);
}

void GalleryGrid::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // A mouse-triggered menu opens at the pointer; a keyboard request uses the focused tile and
    // menuPoint.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const int index = indexAt(event->pos());
        if (_hasMenu(index))
            Q_EMIT menuRequested(_entries.at(index), event->globalPos());
        return;
    }
    const int index = focusedIndex();
    if (_hasMenu(index))
        Q_EMIT menuRequested(_entries.at(index), menuPoint(index));
}

// ---- keyboard ----

void GalleryGrid::keyPressEvent(QKeyEvent* event)
{
    const int n = int(_entries.size());
    if (n == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int focused = focusedIndex();
    const int columns = _metrics.columns;
    // Rows per page: a 600-pixel viewport with a pitch of 189.51 gives 3 rows, so with 5 columns
    // Page Down moves 15 tiles.
    const int pageRows = std::max(1, int(viewport()->height() / (_metrics.tileHeight + GalleryGridMetrics::gap)));
    // Clamping keeps page moves inside the list: Page Down near the end lands on the last tile.
    auto move = [&](int target) { _setFocusIndex(safeClamp(target, 0, n - 1)); };
    switch (event->key()) {
    case Qt::Key_Left:
        // With no current tile, every arrow and page key first selects tile 0.
        move(focused < 0 ? 0 : focused - 1);
        break;
    case Qt::Key_Right:
        move(focused < 0 ? 0 : focused + 1);
        break;
    case Qt::Key_Up:
        // In the first row Up stays put; Down stays put when nothing is below, instead of jumping
        // to the last tile.
        move(focused < 0 ? 0 : (focused >= columns ? focused - columns : focused));
        break;
    case Qt::Key_Down:
        move(focused < 0 ? 0 : (focused + columns < n ? focused + columns : focused));
        break;
    case Qt::Key_PageUp:
        move(focused < 0 ? 0 : focused - pageRows * columns);
        break;
    case Qt::Key_PageDown:
        move(focused < 0 ? 0 : focused + pageRows * columns);
        break;
    case Qt::Key_Home:
        move(0);
        break;
    case Qt::Key_End:
        move(n - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focused >= 0)
            Q_EMIT doubleTapped(_entries.at(focused));
        break;
    case Qt::Key_Space:
        if (focused >= 0)
            Q_EMIT tapped(_entries.at(focused), event->modifiers());
        break;
    default:
        // Unhandled keys go to the scroll area unaccepted, so its own handling still applies.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace quilra
