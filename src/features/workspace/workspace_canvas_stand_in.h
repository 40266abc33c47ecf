#pragma once

#include "features/workspace/workspace_canvas_inputs.h"

#include <QWidget>

#include <functional>

namespace quilra {

// Shows the photo as it will be exported, contain-fitted and centred, until the interactive
// preview canvas takes its place. It takes the same inputs and handles no gestures.
class PreviewCanvasStandIn : public QWidget {
    Q_OBJECT

public:
    using Inputs = PreviewCanvasInputs;
    using CropChanged = std::function<void(const CropConfig&)>;
    using WatermarkChanged = std::function<void(const WatermarkConfig&)>;
    using MaskChanged = std::function<void(const LocalMask&)>;

    explicit PreviewCanvasStandIn(QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _in; }
    void setOnCropChanged(CropChanged callback) { _onCrop = std::move(callback); }
    void setOnWatermarkChanged(WatermarkChanged callback) { _onWatermark = std::move(callback); }
    void setOnMaskChanged(MaskChanged callback) { _onMask = std::move(callback); }
    // True once the current photo has been painted.
    bool hasPicture() const { return !_in.image.isNull() && !_proxy.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A copy of the photo at the canvas's device size, so that no paint scales a camera-sized
    // photo: that would stall the window for a large part of a second.
    void requestProxy();


    Inputs _in;
    // Kept for the interactive canvas; this one raises no edits.
    CropChanged _onCrop;
    WatermarkChanged _onWatermark;
    MaskChanged _onMask;
    QImage _proxy;
    qint64 _proxyOf = 0; // cacheKey of the image the proxy was made from
    QSize _proxySize;
};

} // namespace quilra
