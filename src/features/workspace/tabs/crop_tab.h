#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace quilra {

class LabeledSlider;
class WorkspaceController;

// The body of the "Crop" tool: aspect preset, zoom, custom sides, Fit and Reset. The frame
// itself is dragged on the canvas.
class CropTab : public QWidget {
    Q_OBJECT

public:
    CropTab(WorkspaceController& controller, QWidget* parent = nullptr);

    // The zoom's value text: one decimal and "×" ("1.0×").
    static QString zoomText(double zoom);

public Q_SLOTS:
    void sync();

private:
    void chooseAspect(int index);
    void setZoom(double zoom);
    void setCustomSide(bool width, int value);

    WorkspaceController& _controller;
    QComboBox* _aspect;
    LabeledSlider* _zoom;
    QWidget* _custom;
    QSlider* _customWidth;
    QSlider* _customHeight;
    QPushButton* _fit;
    QPushButton* _reset;
    QLabel* _hint;
};

} // namespace quilra
