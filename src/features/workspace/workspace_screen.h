#pragma once

#include "features/workspace/workspace_layout.h"
#include "features/workspace/workspace_stage.h"
#include "features/workspace/workspace_tools.h"

#include <QWidget>

#include <array>

namespace quilra {

class BusyBar;
class Filmstrip;
class PreviewPane;
class StageArea;
class ToolRail;
class WorkspaceController;
class WorkspaceStatusBar;
class WorkspaceToolbar;

// The Editor page: toolbar, busy line, preview, tool stage, filmstrip, tool rail and status
// bar over the workspace controller. It keeps only its view state; `sync()` follows the
// controller and touches only the widgets whose inputs changed. Photo files and folders can
// be dropped anywhere on it.
class WorkspaceScreen : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceScreen(WorkspaceController& controller, QWidget* parent = nullptr);
    ~WorkspaceScreen() override;

    // The body made for a tool's stage from now on (a placeholder until one is set).
    void setToolBody(int toolId, ToolBodyFactory factory);

    const WorkspaceViewState& viewState() const { return _view; }
    const WorkspaceLayout& currentLayout() const { return _layout; }

    // Rail tap: opens the tool, or closes it when it is the open one.
    void selectTool(int toolId);
    // "Done" on the stage.
    void closeTool();
    // The Adjust tab's pane and mask callbacks.
    void setMaskPane(bool maskPane);
    void setSelectedMaskId(std::optional<QString> maskId);

public Q_SLOTS:
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The layout for the window's size; applies it when it changed.
    void updateLayout();
    // Opens, replaces or closes the stage after a change of tool or layout.
    void updateStage();
    void placeChildren();
    int bottomStageHeight() const;
    bool statusBarShown() const;
    bool filmstripShown() const;

    WorkspaceController& _controller;
    WorkspaceViewState _view;
    WorkspaceLayout _layout;
    bool _layoutApplied = false;
    std::array<ToolBodyFactory, 6> _bodies;

    // Holds every part of the page inside the drop region; its resizes place the parts.
    QWidget* _body;
    WorkspaceToolbar* _toolbar;
    BusyBar* _busyBar;
    PreviewPane* _preview;
    Filmstrip* _filmstrip;
    StageArea* _stageArea;
    ToolRail* _rail;
    WorkspaceStatusBar* _status;
    // What the last placement used, to relayout only when one of them changes.
    bool _placedBusy = false;
    bool _placedFilmstrip = false;
};

} // namespace quilra
