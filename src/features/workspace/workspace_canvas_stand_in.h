#pragma once

#include "features/workspace/workspace_canvas_inputs.h"

#include <QWidget>

namespace quilra {

// Shows the photo as it will be exported, contain-fitted and centred, until the interactive
// preview canvas takes its place. It takes the same inputs and handles no gestures.
class PreviewCanvasStandIn : public QWidget {
    Q_OBJECT

public:
    explicit PreviewCanvasStandIn(QWidget* parent = nullptr);

    void setInputs(PreviewCanvasInputs inputs);
    const PreviewCanvasInputs& inputs() const { return _in; }
    // True once the current photo has been painted.
    bool hasPicture() const { return !_in.image.isNull() && !_proxy.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A copy of the photo at the canvas's device size, so that no paint scales a camera-sized
    // photo: that would stall the window for a large part of a second.
    void requestProxy();


    PreviewCanvasInputs _in;
    QImage _proxy;
    qint64 _proxyOf = 0; // cacheKey of the image the proxy was made from
    QSize _proxySize;
};

} // namespace quilra
