#pragma once

#include "domain/library_models.h"
#include "features/library/image_service.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <QString>

class QTimer;

namespace quilra {

// Where the tiles of the grid go: as many columns as keep every tile at most 160 wide, the
// width shared equally, gaps of 10, a margin of 12 and a width-to-height ratio of 0.82.
struct GalleryGridMetrics {
    static constexpr double maxTileWidth = 160;
    static constexpr double gap = 10;
    static constexpr double margin = 12;
    static constexpr double ratio = 0.82;

    int count = 0;
    int columns = 1;
    int rows = 0;
    double tileWidth = 0;
    double tileHeight = 0;

    static GalleryGridMetrics forWidth(double width, int count);
    QRectF tileRect(int index) const;
    int contentHeight() const;
    // The indexes of the tiles that meet the band [top, bottom) of the content.
    std::pair<int, int> rangeIn(double top, double bottom) const;
};

// The scrolling grid of folder and photo tiles. Only the rows in view are painted, and only
// photos in view ask the image service for their thumbnails, then, once they are all in, the
// next screen in the scroll direction; a thumbnail leaves memory a couple of pages after its
// tile left the view. A tile showing a stand-in keeps it until the sharper picture that
// replaces it is ready to be drawn. It keeps no library state: the pane hands
// it the entries and the selection, and it reports taps, double taps and menu requests.
class GalleryGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int nameHeight = 30;
    // The device pixels a tile's picture fills at that pixel ratio.
    static QSize devicePictureBox(const GalleryGridMetrics& metrics, qreal dpr);
    static constexpr int moreSize = 24;
    // Tiles composed at most in one paint.
    static constexpr int composesPerPaint = 8;

    explicit GalleryGrid(QWidget* parent = nullptr, ImageService* service = nullptr);
    ~GalleryGrid() override;

    void setImageService(ImageService* service);
    // Keeps the scroll position and the focused tile (by path) when they still exist.
    void setEntries(const QList<GalleryEntry>& entries);
    void setSelection(const QStringList& paths);
    // Back to the top (another folder); the first tile current while the grid has the focus.
    void resetView();
    // Makes the tile of `path` the current one, scrolled into view; false when it is not there.
    bool setCurrentPath(const QString& path);

    const QList<GalleryEntry>& entries() const { return _entries; }
    const GalleryGridMetrics& metrics() const { return _metrics; }
    // In viewport coordinates.
    QRect tileRect(int index) const;
    QRect moreRect(int index) const;
    int indexAt(QPoint viewportPos) const;
    int focusedIndex() const;
    // Where a long press or the "more" button opens the menu: 8 left of the tile's right edge
    // and 24 below its top, in global coordinates.
    QPoint menuPoint(int index) const;
    // The tiles at least partly in view.
    std::pair<int, int> visibleRange() const;
    // Thumbnail requests made so far, and the photos whose thumbnails are held.
    int thumbnailRequests() const { return _requests; }
    int heldThumbnails() const { return int(_thumbs.size()); }
    // Thumbnails asked for and not answered yet.
    int pendingThumbnails() const;
    // Tiles that show a stand-in until their sharper picture comes.
    int sharpeningThumbnails() const;
    int paintCount() const { return _paints; }

Q_SIGNALS:
    void tapped(const quilra::GalleryEntry& entry, Qt::KeyboardModifiers modifiers);
    void doubleTapped(const quilra::GalleryEntry& entry);
    void menuRequested(const quilra::GalleryEntry& entry, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Thumb {
        enum class State { pending, ready, failed };
        State state = State::pending;
        ImageService::Ticket ticket = 0;
        bool raw = false;
        bool hostDecoded = false;
        // `source` is a stand-in; its replacement is asked for while the tile is in view.
        bool sharpening = false;
        QImage source;
    };
    // A tile composed for copying: frame, picture, badge, "more" button and name.
    struct TileImage {
        QImage image;
        bool selected = false;
        QString name;
        qint64 picture = 0; // the cache key of the picture it was composed with
    };

    void _relayout();
    void _updateThumbnails();
    void _request(const GalleryEntry& entry);
    // Once the view is settled, the next screen in the scroll direction is decoded ahead.
    void _requestAhead();
    void _cancelRequests();
    // The device pixels the picture of a photo tile fills.
    QSize _devicePictureBox() const;
    void _dropThumb(QHash<QString, Thumb>::iterator it);
    // False when the tile was left for a later paint.
    bool _paintTile(QPainter& p, int index, const QRect& rect);
    void _setFocusIndex(int index);
    // Wholly in view (partly, where the view is lower than a tile).
    bool _inView(int index) const;
    int _firstInView() const;
    void _ensureVisible(int index);
    void _fireTap();
    void _updateSpinner();
    bool _hasMenu(int index) const;

    ImageService* _service;
    QList<GalleryEntry> _entries;
    QHash<QString, int> _indexOf;
    QSet<QString> _selection;
    GalleryGridMetrics _metrics;
    QHash<QString, Thumb> _thumbs;
    QHash<QString, TileImage> _tiles;
    QHash<QString, ImageService::Ticket> _ahead;
    bool _scrollingUp = false;
    QString _focusPath;
    bool _thumbsDirty = true;
    int _requests = 0;
    int _paints = 0;
    int _composeBudget = 0;

    // Pointer state: a tap waits for the double-click interval so that a double tap is not
    // also a tap.
    int _pressIndex = -1;
    QPoint _pressPos;
    bool _pressOnMore = false;
    bool _longPressed = false;
    bool _swallowRelease = false;
    int _tapIndex = -1;
    Qt::KeyboardModifiers _tapModifiers;
    QTimer* _tapTimer;
    QTimer* _longPressTimer;
    QTimer* _spinnerTimer;
    int _spinnerAngle = 0;
};

} // namespace quilra
