#pragma once

#include "features/workspace/workspace_canvas_inputs.h"

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace quilra {

class PreviewCanvas;
class UnshownPhoto;
class WorkspaceController;

// The empty editor: a click anywhere asks for photos, unless disabled (busy).
class EmptyPreview : public QWidget {
    Q_OBJECT

public:
    explicit EmptyPreview(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The photo large: the canvas, the empty state while there is nothing to show, or the
// placeholder of a current photo that cannot be shown.
class PreviewPane : public QWidget {
    Q_OBJECT

public:
    using Canvas = PreviewCanvas;

    PreviewPane(WorkspaceController& controller, QWidget* parent = nullptr);

    // Touches the canvas only when its inputs changed.
    void sync(const WorkspaceViewState& view);
    bool showsEmptyState() const;
    bool showsUnshownPhoto() const;
    Canvas* canvas() const { return _canvas; }
    UnshownPhoto* unshownPhoto() const { return _unshown; }

private:
    WorkspaceController& _controller;
    QStackedLayout* _stack;
    EmptyPreview* _empty;
    Canvas* _canvas;
    UnshownPhoto* _unshown;
};

} // namespace quilra
