#pragma once

#include "domain/exif_data.h"
#include "domain/library_models.h"
#include "features/library/viewer_zoom.h"

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QTimer;

namespace quilra {

class ImageService;
class ViewableImage;
class ViewerExifPane;
class ViewerPageArea;

// The library's full-window viewer: pages through the given images, zooms and pans the
// current one, lists its EXIF fields beside it and hands it to the editor.
class LibraryFullscreenViewer : public QWidget {
    Q_OBJECT
public:
    using OnEdit = std::function<void(const QString& path)>;
    using OnMenu = std::function<void(const GalleryEntry& entry, QPoint globalPos)>;
    using ExifReadFn = std::function<QCoro::Task<ExifData>(QString path)>;

    static constexpr int pageSlideMs = 180;
    static constexpr int exifPaneMinWindowWidth = 900;

    // `entries` must not be empty. `readExif` and `service` default to the shared reader
    // and image service.
    LibraryFullscreenViewer(std::vector<GalleryEntry> entries, int initialIndex, OnEdit onEdit, OnMenu onMenu,
                            QWidget* parent = nullptr, ExifReadFn readExif = {}, ImageService* service = nullptr);
    ~LibraryFullscreenViewer() override;

    // Covers the whole window content when `page` lies in a FullWindowHost, else `page`
    // (following its size), and fades in with the focus.
    static LibraryFullscreenViewer* showOver(QWidget* page, std::vector<GalleryEntry> entries, int initialIndex,
                                             OnEdit onEdit, OnMenu onMenu);

    int index() const { return _index; }
    const QString& currentPath() const { return _entries[size_t(_index)].path; }
    double scale() const { return _zoom.scale(); }
    bool zoomed() const { return _zoom.zoomed(); }
    const QTransform& viewTransform() const { return _zoom.transform(); }
    bool chromeVisible() const { return _chromeVisible; }
    bool fieldsVisible() const { return _fieldsVisible; }
    bool exifPaneShown() const;
    bool exifLoading() const { return _exifLoading; }
    const std::optional<ExifData>& exifData() const { return _exifData; }
    bool isClosed() const { return _closed; }
    bool isSliding() const;
    ViewableImage* currentImage() const;
    ViewerExifPane* exifPane() const { return _pane; }
    QWidget* pageArea() const;

Q_SIGNALS:
    // Asked to close (Close, Escape); the viewer then removes itself.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ViewerPageArea;

    void _setScale(double target, std::optional<QPointF> focal = std::nullopt);
    void _zoomIn();
    void _zoomOut();
    void _resetZoom();
    void _toggleChrome();
    void _toggleFields();
    void _toggleDoubleTapZoom(QPointF position);
    void _onPointerSignal(double deltaY, QPointF position);
    void _onSecondaryTap(QPoint globalPos);
    void _onPageChanged(int index);
    void _loadExif();
    QCoro::Task<> _readExif(int generation, QString path);
    void _close();
    void _goBy(int step);
    // Everything, then each part alone, for what changed: the bars and the pane, the fields
    // button, the photo's name and fields, the zoom controls and the view transform.
    void _sync();
    void _syncChrome();
    void _syncFields();
    void _syncName();
    void _syncEntry();
    void _syncZoom();
    void _placeFloating();

    std::vector<GalleryEntry> _entries;
    OnEdit _onEdit;
    OnMenu _onMenu;
    ExifReadFn _readExifFn;

    int _index = 0;
    ViewerZoom _zoom;
    bool _chromeVisible = true;
    bool _fieldsVisible = true;
    std::optional<ExifData> _exifData;
    bool _exifLoading = false;
    int _exifGeneration = 0;
    bool _closed = false;

    QWidget* _topBar;
    QToolButton* _closeButton;
    QLabel* _name;
    QLabel* _unreadableName; // over the page of a photo whose name is not valid UTF-8
    QLabel* _counter;
    QToolButton* _fieldsButton;
    QToolButton* _toolsButton;
    QPushButton* _editButton;
    ViewerPageArea* _pages;
    ViewerExifPane* _pane;
    QWidget* _bottomBar;
    QToolButton* _previous;
    QToolButton* _zoomOutButton;
    QPushButton* _percent;
    QToolButton* _zoomInButton;
    QToolButton* _fitButton;
    QToolButton* _next;
    QToolButton* _showTools;
};

} // namespace quilra
