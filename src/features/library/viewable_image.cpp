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

#include <cmath>

namespace quilra {

namespace {

// `image` drawn into `size` with bilinear sampling: four source pixels per target pixel.
QImage bilinearScaled(const QImage& image, QSize size)
{
    QImage out(size, image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image, QRectF(image.rect()));
    return out;
}

} // namespace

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
    // The preview flag chooses between the loader's two qualities, which only RAW and TIFF
    // files have; any other file is decoded the same either way and keeps its picture.
    const bool samePath = path == _path;
    const bool reload = !samePath
        || (options.preview != _options.preview && HostDecodableImage::needsHostDecode(path));
    const bool repaint = options.fit != _options.fit || options.sampling != _options.sampling
                         || options.iconSize != _options.iconSize;
    _path = path;
    _options = options;
    if (reload) {
        _cancel();
        // The same photo at the other quality keeps its picture until the new one is decoded.
        _load(samePath && _state == State::picture);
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

void ViewableImage::_load(bool keepPicture)
{
    _hostDecoded = HostDecodableImage::needsHostDecode(_path);
    // Only files that go through the loader are marked; a RAW-named file the toolkit reads
    // directly does not exist, as every RAW extension needs the host.
    _raw = _hostDecoded && RawPreview::isRawPath(_path);
    if (!keepPicture) {
        _state = State::pending;
        _image = QImage();
        _shown = {};
    }
    // The spinner only where there is no picture yet.
    _spinner->setVisible(_hostDecoded && _state == State::pending);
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
    _shown = {};
    _state = image.isNull() ? State::placeholder : State::picture;
    _spinner->hide();
    update();
    Q_EMIT stateChanged();
}

void ViewableImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_resumeOnShow)
        _load(_state == State::picture);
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

const QImage* ViewableImage::_scaledFor(const QPainter& p, const QRectF& picture, bool smooth)
{
    // Only a picture drawn smaller than decoded and not zoomed is kept reduced; zoom steps
    // and pinches draw from the decoded pixels.
    const QTransform t = p.deviceTransform();
    if (!_view.isIdentity() || t.type() > QTransform::TxScale || t.m11() != t.m22())
        return nullptr;
    const QRectF device = t.mapRect(picture);
    const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
    if (size.isEmpty() || size.width() >= _image.width() || size.height() >= _image.height())
        return nullptr;
    if (_shown.image.isNull() || _shown.size != size || _shown.smooth != smooth) {
        _shown.image = smooth ? _image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : bilinearScaled(_image, size);
        _shown.size = size;
        _shown.smooth = smooth;
    }
    return &_shown.image;
}

void ViewableImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (_state == State::picture) {
        const QRectF picture = pictureRect();
        // Medium averages every source pixel a reduction covers; low samples bilinearly, as
        // the toolkit's low quality does. Neither is nearest-neighbour.
        const bool smooth = _options.sampling == ImageSampling::medium;
        p.save();
        p.setClipRect(rect());
        p.setTransform(_view, true);
        if (const QImage* scaled = _scaledFor(p, picture, smooth)) {
            // Reduced once to the device pixels it covers; every further paint is a copy.
            // Placed on whole device pixels; what lies between the world and the device (a
            // render offset, the pixel ratio) is undone so that one image pixel is one device pixel.
            const QTransform toDevice = p.deviceTransform();
            const QPointF at = toDevice.map(picture.topLeft());
            const QTransform beyondWorld = p.worldTransform().inverted() * toDevice;
            p.setWorldTransform(QTransform::fromTranslate(std::round(at.x()), std::round(at.y()))
                                * beyondWorld.inverted());
            p.drawImage(QPointF(0, 0), *scaled);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(picture, _image, QRectF(_image.rect()));
        }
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
