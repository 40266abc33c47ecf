/*
 * Builds the Editor page. A ScreenBody inside a drop target holds the toolbar, busy bar, preview,
 * filmstrip, stage area, rail and status bar, and placeChildren places them by hand rather than
 * through a layout. Body resizes recompute the WorkspaceLayout and place the parts. The
 * controller's changed() runs sync(), which refreshes the parts and places them again only when
 * busy or filmstrip visibility changed. Tool changes go through the view state to updateStage,
 * which builds a ToolStage from the tool's body factory, or a placeholder, and hands it to the
 * StageArea.
 */
#include "features/workspace/workspace_screen.h"

#include "features/workspace/workspace_tool_bodies.h"

#include "app/theme.h"
#include "features/workspace/filmstrip.h"
#include "features/workspace/workspace_busy_bar.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_preview_pane.h"
#include "features/workspace/workspace_status_bar.h"
#include "features/workspace/workspace_tool_rail.h"
#include "features/workspace/workspace_toolbar.h"
#include "widgets/drop_target.h"
#include "widgets/focus_keeper.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace quilra {

namespace {

// The object name carries the tool id, so each tool without a factory still gets a distinct empty
// body.
QWidget* placeholderBody(const ToolBodyContext& context)
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("toolBodyPlaceholder%1").arg(context.toolId));
    return body;
}

// The page's surface: the page background, and a resize hook for placing the parts.
class ScreenBody : public QWidget {
public:
    // Set by the screen to recompute the layout and place the parts on every resize.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QuilraTheme::panel()); }
};

} // namespace

WorkspaceScreen::WorkspaceScreen(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller), _body(new ScreenBody),
      _toolbar(new WorkspaceToolbar(controller, _body)), _busyBar(new BusyBar(_body)),
      _preview(new PreviewPane(controller, _body)), _filmstrip(new Filmstrip(controller, _body)),
      _stageArea(new StageArea(_body)), _rail(new ToolRail(_body)), _status(new WorkspaceStatusBar(_body))
{
    setObjectName(QStringLiteral("workspaceScreen"));
    // Entries left empty make updateStage fall back to placeholderBody.
    _bodies = workspaceToolBodies();
    _body->setObjectName(QStringLiteral("workspaceBody"));
    // The cast holds because _body is constructed as a ScreenBody in the initialiser list.
    static_cast<ScreenBody*>(_body)->onResize = [this] {
        updateLayout();
        placeChildren();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Bookmarks need no access request on Linux; every non-empty path goes on, in drop order.
    layout->addWidget(quilraDropTarget(_body, [this](const QList<DroppedItem>& items) {
        QStringList paths;
        for (const DroppedItem& item : items) {
            if (!item.path.isEmpty())
                paths << item.path;
        }
        if (!paths.isEmpty())
            _controller.run(_controller.addDropped(paths), "Could not open the dropped photos");
    }));
    // These stay hidden until placeChildren decides their visibility from the busy state, the
    // photo count and the open stage.
    _busyBar->hide();
    _filmstrip->hide();
    _stageArea->hide();
    connect(_rail, &ToolRail::toolTapped, this, &WorkspaceScreen::selectTool);
    connect(_stageArea, &StageArea::settled, this, &WorkspaceScreen::placeChildren);
    connect(&_controller, &WorkspaceController::changed, this, &WorkspaceScreen::sync);
    updateLayout();
    sync();
    // The busy bar is created before the preview and overlaps its top edge, so it is raised to
    // stay drawn above it.
    _busyBar->raise();
}

WorkspaceScreen::~WorkspaceScreen() = default;

void WorkspaceScreen::setToolBody(int toolId, ToolBodyFactory factory)
{
    // Out-of-range ids are ignored; with six entries, id 6 or -1 changes nothing.
    if (toolId >= 0 && toolId < int(_bodies.size()))
        _bodies.at(std::size_t(toolId)) = std::move(factory);
}

void WorkspaceScreen::selectTool(int toolId)
{
    _view.selectTool(toolId);
    _rail->setSelected(_view.selectedTool);
    updateStage();
    _preview->sync(_view);
}

void WorkspaceScreen::closeTool()
{
    _view.done();
    _rail->setSelected(_view.selectedTool);
    updateStage();
    _preview->sync(_view);
}

void WorkspaceScreen::setMaskPane(bool maskPane)
{
    // Unchanged values return early, so the preview is not synced for nothing.
    if (_view.maskMode == maskPane)
        return;
    _view.maskMode = maskPane;
    _preview->sync(_view);
}

void WorkspaceScreen::setSelectedMaskId(std::optional<QString> maskId)
{
    if (_view.selectedMaskId == maskId)
        return;
    _view.selectedMaskId = std::move(maskId);
    _preview->sync(_view);
}

void WorkspaceScreen::sync()
{
    _toolbar->sync();
    _filmstrip->sync();
    _status->sync(_controller.error(), _controller.status());
    _preview->sync(_view);
    // Only busy state and filmstrip visibility change placement here; other controller changes
    // leave the geometry alone.
    if (_controller.busy() != _placedBusy || filmstripShown() != _placedFilmstrip)
        placeChildren();
}

bool WorkspaceScreen::filmstripShown() const
{
    // The filmstrip appears only with two or more photos.
    return _controller.photos().size() > 1;
}

bool WorkspaceScreen::statusBarShown() const
{
    // In a compact layout an open tool takes the status bar's room.
    return !(_layout.compact && _view.selectedTool.has_value());
}

void WorkspaceScreen::updateLayout()
{
    // Uses the top-level window's size, not the body's, so the breakpoints follow the whole
    // window.
    const WorkspaceLayout next = layoutFor(QSizeF(window()->size()));
    if (_layoutApplied && next == _layout)
        return;
    // The first application counts as a change of side, so the stage gets a key for the right
    // orientation.
    const bool sideChanged = !_layoutApplied || next.side != _layout.side;
    _layout = next;
    _layoutApplied = true;
    _toolbar->applyLayout(_layout.phone, _layout.titleLogoHeight);
    _rail->setSizes(_layout.railIconSize, _layout.railLabelSize);
    _stageArea->setEdge(_layout.side ? StageArea::Edge::Left : StageArea::Edge::Top);
    // Stage keys carry the orientation, so only a side change can need a different stage; other
    // changes only place the parts again.
    if (sideChanged)
        updateStage();
    placeChildren();
}

void WorkspaceScreen::updateStage()
{
    std::optional<QString> key;
    if (_view.selectedTool)
        key = (_layout.side ? QStringLiteral("side-%1") : QStringLiteral("bottom-%1")).arg(*_view.selectedTool);
    // hasKey is true when the wanted stage is already shown, or when no stage is wanted and none
    // is shown; then only placement runs.
    if (!_stageArea->hasKey(key)) {
        ToolStage* stage = nullptr;
        if (key) {
            const int id = *_view.selectedTool;
            ToolBodyContext context{_controller, id, _view.selectedMaskId,
                                    [this](bool maskPane) { setMaskPane(maskPane); },
                                    [this](std::optional<QString> maskId) { setSelectedMaskId(std::move(maskId)); }};
            // at() throws std::out_of_range when the selected id lies outside the six entries.
            const ToolBodyFactory& factory = _bodies.at(std::size_t(id));
            QWidget* body = factory ? factory(context) : placeholderBody(context);
            stage = new ToolStage(*key, toolLabel(id), body, _layout.stageTopPadding);
            connect(stage, &ToolStage::done, this, &WorkspaceScreen::closeTool);
            // The bottom stage follows its body (Mark "Studio" adds rows, Crop "Free" drops one).
            connect(stage, &ToolStage::preferredHeightChanged, this, &WorkspaceScreen::placeChildren);
        }
        // A stage replaced or closed takes its controls with it, and the focus of a control
        // destroyed goes nowhere: it goes on to the new stage, else back to the rail.
        const QWidget* focused = QApplication::focusWidget();
        const bool focusInStage = focused && _stageArea->isAncestorOf(focused);
        // The cross-fade is used only for the bottom stage, not in the side layout.
        _stageArea->setStage(stage, !_layout.side);
        placeChildren();
        if (focusInStage && !(stage && focusInto(stage)))
            focusInto(_rail);
        return;
    }
    placeChildren();
}

int WorkspaceScreen::bottomStageHeight() const
{
    // One pixel is added for the hairline the stage area draws above the stage. Example: a
    // preferred height of 150 with a cap of 200 gives 151, while 300 gives 200.
    const int max = int(_layout.bottomStageMaxHeight);
    if (ToolStage* stage = _stageArea->stage())
        return std::min(stage->preferredHeight() + 1, max);
    // While a closed stage fades out, its snapshot height keeps the room, so the preview does not
    // jump before settled() triggers placement again.
    if (_stageArea->fading())
        return _stageArea->outgoingHeight();
    return 0;
}

void WorkspaceScreen::placeChildren()
{
    const int w = _body->width();
    const int h = _body->height();
    const bool busy = _controller.busy();
    const bool strip = filmstripShown();
    // Recorded so sync() can tell when another placement is needed.
    _placedBusy = busy;
    _placedFilmstrip = strip;

    int top = 0;
    const int toolbarHeight = int(_layout.toolbarHeight);
    _toolbar->setGeometry(0, 0, w, toolbarHeight);
    top += toolbarHeight;
    // The busy line lies over the top edge of the main area instead of pushing it down, so
    // the photo does not jump (and is not scaled anew) whenever the workspace becomes busy.
    _busyBar->setGeometry(0, top, w, BusyBar::barHeight);
    _busyBar->setVisible(busy);

    // Space is taken from the bottom upward: status bar, rail, then stage and filmstrip.
    int bottom = h;
    const bool status = statusBarShown();
    _status->setVisible(status);
    if (status) {
        bottom -= WorkspaceStatusBar::barHeight;
        _status->setGeometry(0, bottom, w, WorkspaceStatusBar::barHeight);
    }
    const int railHeight = int(_layout.railHeight);
    bottom -= railHeight;
    _rail->setGeometry(0, bottom, w, railHeight);

    _filmstrip->setVisible(strip);
    if (_layout.side) {
        if (strip) {
            bottom -= Filmstrip::stripHeight;
            _filmstrip->setGeometry(0, bottom, w, Filmstrip::stripHeight);
        }
        const int mainHeight = std::max(0, bottom - top);
        const bool stageOpen = _stageArea->stage() != nullptr;
        // The stage gets 320 pixels plus one for its hairline, capped at the body width. Example:
        // at w = 1200 the stage is 321 wide and the preview 879.
        const int stageWidth = stageOpen ? std::min(int(WorkspaceLayout::sideStageWidth) + 1, w) : 0;
        _stageArea->setVisible(stageOpen);
        if (stageOpen)
            _stageArea->setGeometry(w - stageWidth, top, stageWidth, mainHeight);
        _preview->setGeometry(0, top, w - stageWidth, mainHeight);
    } else {
        // The stage never takes more than the room between the toolbar and the parts below it, and
        // is hidden at zero height.
        const int stageHeight = std::min(bottomStageHeight(), std::max(0, bottom - top));
        _stageArea->setVisible(stageHeight > 0);
        if (stageHeight > 0) {
            bottom -= stageHeight;
            _stageArea->setGeometry(0, bottom, w, stageHeight);
        }
        // In the column layout the filmstrip sits above the stage; in the side layout it spans the
        // full width below the main area.
        if (strip) {
            bottom -= Filmstrip::stripHeight;
            _filmstrip->setGeometry(0, bottom, w, Filmstrip::stripHeight);
        }
        _preview->setGeometry(0, top, w, std::max(0, bottom - top));
    }
}

void WorkspaceScreen::showEvent(QShowEvent*)
{
    // The window may have been resized while another page was shown.
    updateLayout();
}

} // namespace quilra
