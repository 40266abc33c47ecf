/*
 * Shows gallery entries one at a time over a page, or over a host of full-window pages, with top
 * and bottom bars, an EXIF pane and zoom. ViewerPageArea keeps three image slots for the previous,
 * current and next entries, drags or animates them sideways, and reports a landed page to
 * _onPageChanged. That method resets zoom, re-points the slots and starts an EXIF read. Zoom
 * changes pass through _setScale or _resetZoom into _syncZoom. EXIF results from stale generations
 * or a closed viewer are dropped.
 */
#include "features/library/fullscreen_viewer.h"

#include "app/theme.h"
#include "data/exif_reader.h"
#include "features/library/image_service.h"
#include "features/library/unreadable_name.h"
#include "features/library/viewable_image.h"
#include "features/library/viewer_exif_pane.h"
#include "platform/async/detach.h"
#include "platform/math/safe_clamp.h"
#include "widgets/focus_ring.h"
#include "widgets/full_window_host.h"
#include "widgets/icons.h"
#include "widgets/themed_parts.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace quilra {

// The paged picture area: the current page between its two neighbours, which are decoded
// ahead at preview quality so that paging shows a picture at once.
class ViewerPageArea : public QWidget {
public:
    // The three slots start empty and ignore the mouse, so this widget receives every press, drag,
    // wheel and gesture itself.
    ViewerPageArea(LibraryFullscreenViewer* viewer, ImageService* service) : QWidget(viewer), _viewer(viewer)
    {
        setObjectName(QStringLiteral("viewerPages"));
        setMouseTracking(false);
        for (auto*& slot : _slots) {
            slot = new ViewableImage(QString(), ViewableImageOptions::viewerOther(), this, service);
            slot->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A single tap waits one double-click interval before toggling the chrome;
        // mouseDoubleClickEvent stops the timer, so a double click never toggles it.
        _tapTimer.setSingleShot(true);
        _tapTimer.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&_tapTimer, &QTimer::timeout, this, [this] { _viewer->_toggleChrome(); });
        _slide = new QVariantAnimation(this);
        _slide->setDuration(LibraryFullscreenViewer::pageSlideMs);
        _slide->setEasingCurve(QEasingCurve::OutCubic);
        // Each animation step moves all three slots together by the current offset.
        QObject::connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _offset = v.toDouble();
            layoutPages();
        });
        // _offset is zeroed before the page change, so the setIndex triggered by _onPageChanged
        // lays the new current page out centred. A zero step only snaps the strip back.
        QObject::connect(_slide, &QVariantAnimation::finished, this, [this] {
            const int step = _slideStep;
            _slideStep = 0;
            _offset = 0;
            if (step != 0)
                _viewer->_onPageChanged(_viewer->_index + step);
            else
                layoutPages();
        });
    }

    // Slot 1 is always the current page; slot 0 holds the previous entry and slot 2 the next.
    ViewableImage* current() const { return _slots[1]; }
    bool sliding() const { return _slide->state() == QAbstractAnimation::Running; }

    // Points the three pages at the images around `index`, keeping a page that already
    // shows one of them.
    void setIndex(int index)
    {
        const auto& entries = _viewer->_entries;
        // First pass: each wanted entry (index − 1, index, index + 1) takes over a slot that
        // already shows its path. Paging from 5 to 6, the old slots for 5 and 6 become slots 0 and
        // 1, and the slot that showed 4 stays free.
        std::array<ViewableImage*, 3> free = _slots;
        std::array<ViewableImage*, 3> next{};
        for (int j = 0; j < 3; ++j) {
            const int i = index + j - 1;
            if (i < 0 || i >= int(entries.size()))
                continue;
            for (auto*& f : free) {
                if (f && f->path() == entries[size_t(i)].path) {
                    next[size_t(j)] = f;
                    f = nullptr;
                    break;
                }
            }
        }
        // Second pass: each position still empty takes any leftover slot, so all three slots stay
        // assigned even at the ends; in the example the freed slot loads entry 7.
        for (int j = 0; j < 3; ++j) {
            if (next[size_t(j)])
                continue;
            for (auto*& f : free) {
                if (f) {
                    next[size_t(j)] = f;
                    f = nullptr;
                    break;
                }
            }
        }
        _slots = next;
        // The current page asks first, then the next one (paging goes forward more often),
        // so that they are ahead in the decode queue.
        for (const int j : {1, 2, 0}) {
            const int i = index + j - 1;
            ViewableImage* slot = _slots[size_t(j)];
            // Every slot drops its zoom transform here; the zoom of the new current page is
            // applied again by _syncZoom.
            slot->setViewTransform(QTransform());
            // Positions outside the list are hidden; at index 0, slot 0 is hidden, and with a
            // single entry both neighbours are.
            if (i < 0 || i >= int(entries.size())) {
                slot->hide();
                continue;
            }
            slot->setSource(entries[size_t(i)].path,
                            j == 1 ? ViewableImageOptions::viewerCurrent() : ViewableImageOptions::viewerOther());
            slot->show();
        }
        layoutPages();
    }

    void slideBy(int step)
    {
        // While a slide runs, further requests are ignored, so rapid presses page one step at a
        // time.
        if (sliding())
            return;
        _slideStep = step;
        _slide->setStartValue(_offset);
        // The strip ends one width in the direction opposite the step: a step of 1 ends at −width,
        // which brings the next page to the middle.
        _slide->setEndValue(-double(step) * width());
        _slide->start();
    }

    void layoutPages()
    {
        for (int j = 0; j < 3; ++j)
            _slots[size_t(j)]->setGeometry(int(std::lround((j - 1) * width() + _offset)), 0, width(), height());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The zoom state gets the new page size before the pages are laid out again.
        _viewer->_zoom.setViewSize(size());
        layoutPages();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A right press opens the entry's menu at the pointer's global position and starts no
        // drag.
        if (event->button() == Qt::RightButton) {
            _viewer->_onSecondaryTap(event->globalPosition().toPoint());
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        _pressed = true;
        _moved = false;
        _last = event->position();
        _pressAt = event->position();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!_pressed)
            return;
        const QPointF delta = event->position() - _last;
        _last = event->position();
        // Until the pointer has moved startDragDistance from the press, the press still counts as
        // a tap; once past it, _moved stays set until release.
        if (!_moved && (event->position() - _pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        _moved = true;
        // While zoomed, the drag pans the image instead of paging, and the transform is re-applied
        // only when pan reports a change.
        if (_viewer->zoomed()) {
            if (_viewer->_zoom.pan(delta))
                _viewer->_pages->current()->setViewTransform(_viewer->_zoom.transform());
            return;
        }
        if (sliding())
            return;
        const int n = int(_viewer->_entries.size());
        double offset = _offset + delta.x();
        // At the first entry the strip may only move left, and at the last only right, so no empty
        // page is dragged in. With one entry, both limits keep the offset at 0.
        if (_viewer->_index == 0)
            offset = std::min(offset, 0.0);
        if (_viewer->_index == n - 1)
            offset = std::max(offset, 0.0);
        _offset = offset;
        layoutPages();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !_pressed)
            return;
        _pressed = false;
        // A release without a drag is a tap, and it only starts the timer while the chrome is
        // hidden, so a tap brings hidden tools back but never hides them.
        if (!_moved) {
            if (!_viewer->_chromeVisible)
                _tapTimer.start();
            return;
        }
        if (_offset == 0 || sliding())
            return;
        // Pages snap one at a time: past a fifth of the width the drag pages on.
        const int step = std::abs(_offset) > width() * 0.2 ? (_offset < 0 ? 1 : -1) : 0;
        _slideStep = step;
        _slide->setStartValue(_offset);
        _slide->setEndValue(-double(step) * width());
        _slide->start();
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The pending single tap is cancelled, so the first click of a double click does not also
        // toggle the chrome.
        _tapTimer.stop();
        _pressed = false;
        _viewer->_toggleDoubleTapZoom(event->position());
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // Positive deltas scroll up (away from the user); the viewer counts downward positive.
        const QPoint pixels = event->pixelDelta();
        // Pixel deltas are used when the device reports them, otherwise the angle delta. Only the
        // sign matters downstream.
        const double dy = pixels.isNull() ? -event->angleDelta().y() : -pixels.y();
        _viewer->_onPointerSignal(dy, event->position());
        event->accept();
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto* g = static_cast<QNativeGestureEvent*>(event);
            if (g->gestureType() == Qt::ZoomNativeGesture) {
                // The pinch value is a relative change, so a value of 0.1 makes the picture 10%
                // larger, centred on the gesture's position.
                _viewer->_setScale(_viewer->scale() * (1 + g->value()), g->position());
                return true;
            }
        }
        return QWidget::event(event);
    }

private:
    LibraryFullscreenViewer* _viewer;
    std::array<ViewableImage*, 3> _slots{};
    QVariantAnimation* _slide;
    int _slideStep = 0;
    double _offset = 0;
    bool _pressed = false;
    bool _moved = false;
    QPointF _last;
    QPointF _pressAt;
    QTimer _tapTimer;
};

namespace {

// Bar buttons never take focus, so the keyboard stays on the viewer and its shortcuts keep working
// after a click.
QToolButton* iconButton(const QString& object, const QString& icon, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(object);
    b->setIcon(quilraIcon(icon, ThemeRole::Text));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// An opaque black strip used for both the top and bottom bars.
QWidget* bar(const QString& object, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(object);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    w->setPalette(pal);
    return w;
}

QCoro::Task<ExifData> readWithSharedReader(QString path)
{
    // A single function-local reader, created on first use, serves every viewer that is given no
    // read function of its own.
    static const ExifReader reader;
    co_return co_await reader.readFile(std::move(path));
}

} // namespace

LibraryFullscreenViewer::LibraryFullscreenViewer(std::vector<GalleryEntry> entries, int initialIndex, OnEdit onEdit,
                                                 OnMenu onMenu, QWidget* parent, ExifReadFn readExif,
                                                 ImageService* service)
    : QWidget(parent), _entries(std::move(entries)), _onEdit(std::move(onEdit)), _onMenu(std::move(onMenu)),
      _readExifFn(readExif ? std::move(readExif) : ExifReadFn(readWithSharedReader))
{
    // The viewer needs at least one entry; after the clamp below, _entries[_index] is valid
    // everywhere that indexes it.
    Q_ASSERT(!_entries.empty());
    setObjectName(QStringLiteral("libraryFullscreenViewer"));
    setFocusPolicy(Qt::StrongFocus);
    // A page holding the keyboard, not a control: no ring around it.
    setProperty(FocusRings::ownsFocusRing, true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // An out-of-range start is pulled into the list: 10 with four entries becomes 3, and −1
    // becomes 0.
    _index = safeClamp(initialIndex, 0, int(_entries.size()) - 1);
    if (!service)
        service = &ImageService::shared();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _topBar = bar(QStringLiteral("viewerTopBar"), this);
    auto* top = new QHBoxLayout(_topBar);
    top->setContentsMargins(8, 6, 12, 6);
    top->setSpacing(6);
    _closeButton = iconButton(QStringLiteral("viewerClose"), QStringLiteral("close"), QStringLiteral("Close"), _topBar);
    _name = new QLabel(_topBar);
    _name->setObjectName(QStringLiteral("viewerName"));
    _name->setAlignment(Qt::AlignCenter);
    _name->setFont(QuilraTheme::font(15, QFont::DemiBold));
    // An ignored horizontal policy lets the name shrink to any width, and _syncName elides it to
    // whatever width it gets.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _counter = new QLabel(_topBar);
    _counter->setObjectName(QStringLiteral("viewerCounter"));
    _counter->setFont(QuilraTheme::font(13));
    // The name is drawn in the text colour and the counter in the muted colour.
    for (QLabel* l : {_name, _counter}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, l == _name ? QuilraTheme::text() : QuilraTheme::muted());
        l->setPalette(lp);
    }
    _fieldsButton = iconButton(QStringLiteral("viewerFields"), QStringLiteral("info"), QString(), _topBar);
    _toolsButton = iconButton(QStringLiteral("viewerTools"), QStringLiteral("fullscreen"),
                              QStringLiteral("Hide tools (H)"), _topBar);
    _editButton = new QPushButton(quilraIcon(QStringLiteral("edit"), ThemeRole::Gold), QStringLiteral("Edit"), _topBar);
    _editButton->setObjectName(QStringLiteral("viewerEdit"));
    _editButton->setFlat(true);
    _editButton->setFocusPolicy(Qt::NoFocus);
    _editButton->setCursor(Qt::PointingHandCursor);
    top->addWidget(_closeButton);
    top->addWidget(_name, 1);
    top->addWidget(_counter);
    top->addWidget(_fieldsButton);
    top->addWidget(_toolsButton);
    top->addWidget(_editButton);
    root->addWidget(_topBar);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    _pages = new ViewerPageArea(this, service);
    // Under the placeholder's icon, in the page's middle; the page keeps its gestures.
    _unreadableName = themedLabel(unreadableNameMessage(), 14, ThemeRole::Text, QFont::Normal, _pages);
    _unreadableName->setObjectName(QStringLiteral("viewerUnreadableName"));
    _unreadableName->setAlignment(Qt::AlignCenter);
    _unreadableName->setWordWrap(true);
    _unreadableName->setAttribute(Qt::WA_TransparentForMouseEvents);
    _unreadableName->hide();
    auto* overPages = new QVBoxLayout(_pages);
    overPages->setContentsMargins(24, 112, 24, 0);
    overPages->addWidget(_unreadableName);
    _pane = new ViewerExifPane(this);
    middle->addWidget(_pages, 1);
    middle->addWidget(_pane);
    root->addLayout(middle, 1);

    _bottomBar = bar(QStringLiteral("viewerBottomBar"), this);
    auto* bottom = new QHBoxLayout(_bottomBar);
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->setSpacing(4);
    _previous = iconButton(QStringLiteral("viewerPrevious"), QStringLiteral("chevron_left"), QStringLiteral("Previous"),
                           _bottomBar);
    _zoomOutButton = iconButton(QStringLiteral("viewerZoomOut"), QStringLiteral("remove"),
                                QStringLiteral("Zoom out (\u2212)"), _bottomBar);
    _percent = new QPushButton(_bottomBar);
    _percent->setObjectName(QStringLiteral("viewerPercent"));
    // A text button: no outline, its text in the disabled colour while not zoomed.
    QuilraTheme::setStyleClass(_percent, QStringLiteral("text"));
    _percent->setFlat(true);
    _percent->setFocusPolicy(Qt::NoFocus);
    _percent->setMinimumWidth(64);
    _zoomInButton = iconButton(QStringLiteral("viewerZoomIn"), QStringLiteral("add"), QStringLiteral("Zoom in (+)"),
                               _bottomBar);
    _fitButton = iconButton(QStringLiteral("viewerFit"), QStringLiteral("fit_screen"), QStringLiteral("Fit (0)"),
                            _bottomBar);
    _next = iconButton(QStringLiteral("viewerNext"), QStringLiteral("chevron_right"), QStringLiteral("Next"), _bottomBar);
    bottom->addWidget(_previous);
    bottom->addStretch(1);
    bottom->addWidget(_zoomOutButton);
    bottom->addWidget(_percent);
    bottom->addWidget(_zoomInButton);
    bottom->addWidget(_fitButton);
    bottom->addStretch(1);
    bottom->addWidget(_next);
    root->addWidget(_bottomBar);

    // This button floats as a direct child of the viewer, outside every layout; _placeFloating
    // pins it to the top-right corner while the bars are hidden.
    _showTools = iconButton(QStringLiteral("viewerShowTools"), QStringLiteral("fullscreen_exit"),
                            QStringLiteral("Show tools (H)"), this);

    connect(_closeButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_close);
    connect(_fieldsButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_toggleFields);
    connect(_toolsButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_toggleChrome);
    connect(_showTools, &QToolButton::clicked, this, &LibraryFullscreenViewer::_toggleChrome);
    // Edit passes the current entry's path to the callback when one was given.
    connect(_editButton, &QPushButton::clicked, this, [this] {
        if (_onEdit)
            _onEdit(_entries[size_t(_index)].path);
    });
    connect(_previous, &QToolButton::clicked, this, [this] { _goBy(-1); });
    connect(_next, &QToolButton::clicked, this, [this] { _goBy(1); });
    connect(_zoomOutButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_zoomOut);
    connect(_zoomInButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_zoomIn);
    // Both the percentage button and Fit return the zoom to its reset state.
    connect(_percent, &QPushButton::clicked, this, &LibraryFullscreenViewer::_resetZoom);
    connect(_fitButton, &QToolButton::clicked, this, &LibraryFullscreenViewer::_resetZoom);

    // The slots are pointed at the entries before _sync, so _syncZoom finds a current image; the
    // EXIF read starts last.
    _pages->setIndex(_index);
    _sync();
    _loadExif();
}

LibraryFullscreenViewer::~LibraryFullscreenViewer()
{
    // The EXIF coroutine checks this flag as well as its QPointer before touching the viewer.
    _closed = true;
}

LibraryFullscreenViewer* LibraryFullscreenViewer::showOver(QWidget* page, std::vector<GalleryEntry> entries,
                                                           int initialIndex, OnEdit onEdit, OnMenu onMenu)
{
    // Over the whole window content when the page lies in a host of full-window pages,
    // else over the page alone.
    FullWindowHost* host = FullWindowHost::of(page);
    // The viewer covers the host or the page it was shown over, which also becomes its parent.
    QWidget* under = host ? static_cast<QWidget*>(host) : page;
    auto* viewer = new LibraryFullscreenViewer(std::move(entries), initialIndex, std::move(onEdit), std::move(onMenu),
                                               under);
    viewer->setGeometry(under->rect());
    // The filter lets eventFilter resize the viewer whenever its parent is resized.
    under->installEventFilter(viewer);
    // The viewer is deleted later, in response to its own close request, so callers never delete
    // it.
    connect(viewer, &LibraryFullscreenViewer::closeRequested, viewer, &QObject::deleteLater);
    // A 200 ms fade-in from opacity 0 to 1; the effect is removed when the fade ends, so later
    // painting skips it.
    auto* effect = new QGraphicsOpacityEffect(viewer);
    effect->setOpacity(0);
    viewer->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", viewer);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, viewer, [viewer] { viewer->setGraphicsEffect(nullptr); });
    // A host receives the viewer through push; otherwise the viewer shows, raises and focuses
    // itself over the page.
    if (host) {
        host->push(viewer);
    } else {
        viewer->show();
        viewer->raise();
        viewer->setFocus(Qt::OtherFocusReason);
    }
    // The animation deletes itself once it stops.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return viewer;
}

bool LibraryFullscreenViewer::exifPaneShown() const
{
    return !_pane->isHidden();
}

bool LibraryFullscreenViewer::isSliding() const
{
    return _pages->sliding();
}

ViewableImage* LibraryFullscreenViewer::currentImage() const
{
    return _pages->current();
}

QWidget* LibraryFullscreenViewer::pageArea() const
{
    return _pages;
}

void LibraryFullscreenViewer::_setScale(double target, std::optional<QPointF> focal)
{
    // With a focal point the scale changes around that point. The controls sync only when setScale
    // reports a change, so a step that has no effect touches nothing.
    const bool changed = focal ? _zoom.setScale(target, *focal) : _zoom.setScale(target);
    if (changed)
        _syncZoom();
}

void LibraryFullscreenViewer::_zoomIn()
{
    // Zoom steps multiply by 1.25: 1.0, then 1.25, then 1.5625.
    _setScale(_zoom.scale() * 1.25);
}

void LibraryFullscreenViewer::_zoomOut()
{
    _setScale(_zoom.scale() / 1.25);
}

void LibraryFullscreenViewer::_resetZoom()
{
    _zoom.reset();
    _syncZoom();
}

void LibraryFullscreenViewer::_toggleChrome()
{
    _chromeVisible = !_chromeVisible;
    _syncChrome();
}

void LibraryFullscreenViewer::_toggleFields()
{
    _fieldsVisible = !_fieldsVisible;
    _syncFields();
    _syncChrome();
}

void LibraryFullscreenViewer::_toggleDoubleTapZoom(QPointF position)
{
    // A double tap alternates between the reset zoom and 2.5× centred on the tapped point.
    if (_zoom.zoomed())
        _resetZoom();
    else
        _setScale(2.5, position);
}

void LibraryFullscreenViewer::_onPointerSignal(double deltaY, QPointF position)
{
    if (deltaY == 0)
        return;
    // Only the sign is used: scrolling down multiplies the scale by 0.8 and scrolling up by 1.25,
    // one step per event.
    _setScale(_zoom.scale() * (deltaY > 0 ? 0.8 : 1.25), position);
}

void LibraryFullscreenViewer::_onSecondaryTap(QPoint globalPos)
{
    if (_onMenu)
        _onMenu(_entries[size_t(_index)], globalPos);
}

void LibraryFullscreenViewer::_goBy(int step)
{
    const int target = _index + step;
    // No paging while zoomed or past either end.
    if (_zoom.zoomed() || target < 0 || target >= int(_entries.size()))
        return;
    _pages->slideBy(step);
}

void LibraryFullscreenViewer::_onPageChanged(int index)
{
    _zoom.reset();
    // The landed index is clamped, so the _entries lookups below stay in range.
    _index = safeClamp(index, 0, int(_entries.size()) - 1);
    _pages->setIndex(_index);
    _syncZoom();
    _loadExif();
}

void LibraryFullscreenViewer::_loadExif()
{
    // Each read gets a new generation number; clearing the data and syncing right away shows the
    // pane in its loading state before the read finishes.
    const int generation = ++_exifGeneration;
    _exifLoading = true;
    _exifData.reset();
    _syncEntry();
    // The read runs on its own without being awaited; the string is passed along with the task.
    detach(_readExif(generation, _entries[size_t(_index)].path), "viewer EXIF read");
}

QCoro::Task<> LibraryFullscreenViewer::_readExif(int generation, QString path)
{
    // The QPointer becomes null if the viewer is deleted while the read is awaited.
    QPointer<LibraryFullscreenViewer> self(this);
    ExifData data;
    try {
        auto task = _readExifFn(path);
        data = co_await std::move(task);
    } catch (...) {
        data = ExifData();
    }
    // Results for a closed or deleted viewer, or for an older generation, are dropped. Paging
    // twice quickly, the first read returns with generation 1 while _exifGeneration is already 2.
    if (!self || self->_closed || self->_exifGeneration != generation)
        co_return;
    self->_exifData = std::move(data);
    self->_exifLoading = false;
    self->_syncEntry();
}

void LibraryFullscreenViewer::_close()
{
    // closeRequested is emitted at most once, even if Close and Escape both arrive.
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closeRequested();
}

void LibraryFullscreenViewer::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeated keys and keys with Ctrl, Alt or Meta are left unhandled, so a held arrow
    // queues no slides and such shortcuts reach the parent.
    if (event->isAutoRepeat() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->ignore();
        return;
    }
    const int n = int(_entries.size());
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape first brings hidden chrome back and closes only when the chrome is already
        // visible.
        if (_chromeVisible)
            _close();
        else
            _toggleChrome();
        break;
    case Qt::Key_H:
        _toggleChrome();
        break;
    case Qt::Key_I:
        _toggleFields();
        break;
    // Both Equal and Plus zoom in, so the "+" key works without Shift.
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        _zoomIn();
        break;
    case Qt::Key_Minus:
        _zoomOut();
        break;
    case Qt::Key_0:
        _resetZoom();
        break;
    case Qt::Key_Right:
        // While zoomed or on the last entry, the arrow is ignored and passed on instead of paging.
        if (_zoom.zoomed() || _index >= n - 1) {
            event->ignore();
            return;
        }
        _pages->slideBy(1);
        break;
    case Qt::Key_Left:
        if (_zoom.zoomed() || _index <= 0) {
            event->ignore();
            return;
        }
        _pages->slideBy(-1);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void LibraryFullscreenViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize re-applies the pane's width rule and the floating button's position, then re-elides
    // the name to its new width.
    _syncChrome();
    _syncName();
}

void LibraryFullscreenViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The viewer takes the keyboard whenever it is shown, including when a host shows it through
    // push.
    setFocus(Qt::OtherFocusReason);
}

bool LibraryFullscreenViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The viewer follows its parent's size for as long as the filter is installed.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LibraryFullscreenViewer::_placeFloating()
{
    _showTools->adjustSize();
    // The button sits 8 pixels in from the top and right edges.
    _showTools->move(width() - _showTools->width() - 8, 8);
    _showTools->raise();
}

void LibraryFullscreenViewer::_sync()
{
    _syncChrome();
    _syncFields();
    _syncEntry();
    _syncZoom();
}

void LibraryFullscreenViewer::_syncChrome()
{
    _topBar->setVisible(_chromeVisible);
    _bottomBar->setVisible(_chromeVisible);
    _showTools->setVisible(!_chromeVisible);
    if (!_chromeVisible)
        _placeFloating();
    // The pane shows only when the bars are visible, fields are on and the window is at least
    // exifPaneMinWindowWidth wide; resizeEvent re-checks the width.
    const bool paneWanted = _chromeVisible && _fieldsVisible && window()->width() >= exifPaneMinWindowWidth;
    _pane->setVisible(paneWanted);
}

void LibraryFullscreenViewer::_syncFields()
{
    _fieldsButton->setIcon(quilraIcon(QStringLiteral("info"), ThemeRole::Text,
                                      _fieldsVisible ? IconStyle::Filled : IconStyle::Outlined));
    const QString fieldsTip = _fieldsVisible ? QStringLiteral("Hide fields (I)") : QStringLiteral("Show fields (I)");
    _fieldsButton->setToolTip(fieldsTip);
    _fieldsButton->setAccessibleName(fieldsTip);
}

void LibraryFullscreenViewer::_syncName()
{
    const QString& name = _entries[size_t(_index)].name;
    // Before the label is laid out its width is 0 and the elided text would be empty, so the full
    // name is used until a resize elides it.
    const QString elided = _name->fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, _name->width()));
    _name->setText(_name->width() > 0 ? elided : name);
    _name->setToolTip(name);
}

void LibraryFullscreenViewer::_syncEntry()
{
    _syncName();
    // For an entry whose name is unreadable, the message over the page appears and Edit is
    // disabled.
    const bool unreadable = hasUnreadableName(_entries[size_t(_index)].path);
    _unreadableName->setVisible(unreadable);
    // Raising keeps the message above the page slots, which share the page area as parent.
    if (unreadable)
        _unreadableName->raise();
    _editButton->setEnabled(!unreadable);
    // The counter is 1-based, for example "3 / 12".
    _counter->setText(QString::number(_index + 1) + QStringLiteral(" / ") + QString::number(_entries.size()));
    _pane->setContent(_exifLoading, _exifData ? viewerExifRows(*_exifData) : std::vector<ExifRow>{},
                      _entries[size_t(_index)].path);
}

void LibraryFullscreenViewer::_syncZoom()
{
    const int n = int(_entries.size());
    const double scale = _zoom.scale();
    const bool zoomed = _zoom.zoomed();
    _previous->setEnabled(!zoomed && _index >= 1);
    _next->setEnabled(!zoomed && _index < n - 1);
    // The zoom buttons switch off near the ends of the scale range: at 1.0 Zoom out is disabled,
    // and at 8.0 Zoom in is.
    _zoomOutButton->setEnabled(scale > 1.01);
    _zoomInButton->setEnabled(scale < 7.99);
    _percent->setEnabled(zoomed);
    _fitButton->setEnabled(zoomed);
    // The percentage is rounded, for example 1.5625 gives "156%".
    _percent->setText(QString::number(std::lround(scale * 100)) + QStringLiteral("%"));
    // Only the current slot carries the zoom transform; setIndex reset the other slots'
    // transforms.
    _pages->current()->setViewTransform(_zoom.transform());
}

} // namespace quilra
