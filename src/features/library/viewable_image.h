#pragma once

#include "features/library/image_service.h"

#include <QImage>
#include <QString>
#include <QTransform>
#include <QWidget>

class QPainter;

namespace quilra {

class Spinner;

enum class ImageFit { cover, contain };
enum class ImageSampling { low, medium };

struct ViewableImageOptions {
    ImageFit fit = ImageFit::cover;
    ImageSampling sampling = ImageSampling::low;
    int cacheWidth = 320;
    bool preview = true;
    qreal iconSize = 28;

    static ViewableImageOptions tile() { return {ImageFit::cover, ImageSampling::low, 320, true, 28}; }
    static ViewableImageOptions viewerCurrent() { return {ImageFit::contain, ImageSampling::medium, 2560, false, 48}; }
    static ViewableImageOptions viewerOther() { return {ImageFit::contain, ImageSampling::low, 2560, true, 48}; }
};

// Shows one photo file: the picture, a spinner while a RAW or TIFF file's bytes are being
// made, or a placeholder icon when it cannot be shown. RAW files carry a "RAW" badge.
class ViewableImage : public QWidget {
    Q_OBJECT
public:
    enum class State { pending, picture, placeholder };

    ViewableImage(const QString& path, ViewableImageOptions options, QWidget* parent = nullptr,
                  ImageService* service = nullptr);
    ~ViewableImage() override;

    // Loads again only when the path or the preview flag changes; other options apply to
    // the picture already there.
    void setSource(const QString& path, ViewableImageOptions options);

    // Applied to the fitted picture when painting (the viewer's pan and zoom).
    void setViewTransform(const QTransform& transform);

    const QString& path() const { return _path; }
    const ViewableImageOptions& options() const { return _options; }
    State state() const { return _state; }
    bool showsBadge() const;
    bool spinnerVisible() const;
    // The placeholder's icon name ("raw_on" or "broken_image"); empty unless a placeholder.
    QString placeholderIcon() const;
    // Where the picture is drawn before the view transform, in widget coordinates.
    QRectF pictureRect() const;
    const QImage& image() const { return _image; }

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // `keepPicture`: the picture on screen stays until the new answer replaces it.
    void _load(bool keepPicture = false);
    void _cancel();
    void _apply(const QImage& image);
    void _placeSpinner();

    QString _path;
    ViewableImageOptions _options;
    ImageService* _service;
    ImageService::Ticket _ticket = 0;
    bool _waiting = false;
    bool _resumeOnShow = false;
    bool _hostDecoded = false;
    bool _raw = false;
    State _state = State::pending;
    // The picture reduced to the device pixels it was last drawn at, or null.
    const QImage* _scaledFor(const QPainter& painter, const QRectF& picture, bool smooth);

    QImage _image;
    struct Shown {
        QImage image;
        QSize size;
        bool smooth = false;
    } _shown;
    QTransform _view;
    Spinner* _spinner;
};

} // namespace quilra
