#include "features/library/viewable_image.h"

#include "features/library/viewable_image_paint.h"

#include "app/theme.h"
#include "data/raw_preview.h"
#include "widgets/icons.h"
#include "widgets/spinner.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

namespace quilra {


ViewableImage::ViewableImage(const QString& path, ViewableImageOptions options, QWidget* parent, ImageService* service)
    : QWidget(parent), _path(path), _options(options), _service(service ? service : &ImageService::shared()),
      _spinner(new Spinner(18, this))
{
    _spinner->setObjectName(QStringLiteral("viewableImageSpinner"));
    _spinner->setFixedSize(18, 18);
    _spinner->hide();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _load();
}

ViewableImage::~ViewableImage()
{
    _cancel();
}

void ViewableImage::setSource(const QString& path, ViewableImageOptions options)
{
    const bool reload = path != _path || options.preview != _options.preview;
    const bool repaint = options.fit != _options.fit || options.sampling != _options.sampling
                         || options.iconSize != _options.iconSize;
    _path = path;
    _options = options;
    if (reload) {
        _cancel();
        _load();
    } else if (repaint) {
        update();
    }
}

void ViewableImage::setViewTransform(const QTransform& transform)
{
    if (transform == _view)
        return;
    _view = transform;
    update();
}

bool ViewableImage::showsBadge() const
{
    return _raw && _state != State::pending;
}

bool ViewableImage::spinnerVisible() const
{
    return !_spinner->isHidden();
}

QString ViewableImage::placeholderIcon() const
{
    if (_state != State::placeholder)
        return {};
    return _raw ? QStringLiteral("raw_on") : QStringLiteral("broken_image");
}

void ViewableImage::_load()
{
    _hostDecoded = HostDecodableImage::needsHostDecode(_path);
    // Only files that go through the loader are marked; a RAW-named file the toolkit reads
    // directly does not exist, as every RAW extension needs the host.
    _raw = _hostDecoded && RawPreview::isRawPath(_path);
    _state = State::pending;
    _image = QImage();
    _pixmap = QPixmap();
    _spinner->setVisible(_hostDecoded);
    _placeSpinner();
    _resumeOnShow = false;
    if (_path.isEmpty()) {
        _apply(QImage());
        return;
    }
    _waiting = true;
    const ImageService::Ticket ticket
        = _service->request(_path, _options.cacheWidth, _options.preview, this, [this](const QImage& image) {
              _waiting = false;
              _apply(image);
          });
    // A cache hit has answered inside request() already.
    if (_waiting)
        _ticket = ticket;
    update();
}

void ViewableImage::_cancel()
{
    if (_waiting && _ticket)
        _service->cancel(_ticket);
    _ticket = 0;
    _waiting = false;
}

void ViewableImage::_apply(const QImage& image)
{
    _ticket = 0;
    _image = image;
    _pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    _state = image.isNull() ? State::placeholder : State::picture;
    _spinner->hide();
    update();
    Q_EMIT stateChanged();
}

void ViewableImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_resumeOnShow)
        _load();
}

void ViewableImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden tile gives up its place in the decode queue; it asks again when shown.
    if (!event->spontaneous() && _waiting) {
        _cancel();
        _resumeOnShow = true;
    }
}

void ViewableImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeSpinner();
}

void ViewableImage::_placeSpinner()
{
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

QRectF ViewableImage::pictureRect() const
{
    if (_image.isNull())
        return {};
    return fittedPictureRect(_image.size(), QRectF(rect()), _options.fit);
}

void ViewableImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_state == State::picture) {
        p.save();
        p.setClipRect(rect());
        p.setTransform(_view, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, _options.sampling == ImageSampling::medium);
        p.drawPixmap(pictureRect(), _pixmap, _pixmap.rect());
        p.restore();
        if (_raw)
            paintRawBadge(p, QRectF(rect()));
        return;
    }
    if (_state == State::placeholder) {
        paintPicturePlaceholder(p, QRectF(rect()), placeholderIcon(), _options.iconSize, _raw, devicePixelRatioF());
        return;
    }
    p.fillRect(rect(), pictureBoxColor());
}

} // namespace quilra
