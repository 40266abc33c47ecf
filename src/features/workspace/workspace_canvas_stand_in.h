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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewCanvasInputs _in;
};

} // namespace quilra
