/*
 * Builds the table of stage-body factories, indexed by tool id, with one entry for each of the six
 * tools. Each lambda creates a new tab widget bound to the context's controller. Only the Adjust
 * body uses the rest of the context: it starts with the context's chosen mask and passes pane and
 * mask changes on to the context's callbacks.
 */
#include "features/workspace/workspace_tool_bodies.h"

#include "features/workspace/adjust_tab.h"
#include "features/workspace/tabs/crop_tab.h"
#include "features/workspace/tabs/export_tab.h"
#include "features/workspace/tabs/fields_tab.h"
#include "features/workspace/tabs/overlay_tab.h"
#include "features/workspace/tabs/watermark_tab.h"
#include "features/workspace/workspace_tools.h"

namespace quilra {

std::array<ToolBodyFactory, 6> workspaceToolBodies()
{
    std::array<ToolBodyFactory, 6> bodies;
    bodies[cropToolId] = [](const ToolBodyContext& c) -> QWidget* { return new CropTab(c.controller); };
    bodies[adjustToolId] = [](const ToolBodyContext& c) -> QWidget* {
        auto* tab = new AdjustTab(c.controller);
        tab->setSelectedMaskId(c.selectedMaskId);
        // The callback is captured by value, so the tab does not depend on the context object
        // after creation; an empty callback is skipped.
        tab->setPaneChangedCallback([onPane = c.onPaneChanged](AdjustPane pane) {
            if (onPane)
                onPane(pane == AdjustPane::mask);
        });
        // The tab records the chosen mask first, then reports it; the id is moved into the
        // callback only after its last use here.
        tab->setMaskSelectionCallback([tab, onMask = c.onMaskSelected](std::optional<QString> id) {
            tab->setSelectedMaskId(id);
            if (onMask)
                onMask(std::move(id));
        });
        return tab;
    };
    bodies[captionToolId] = [](const ToolBodyContext& c) -> QWidget* { return new OverlayTab(c.controller); };
    bodies[fieldsToolId] = [](const ToolBodyContext& c) -> QWidget* { return new FieldsTab(c.controller); };
    bodies[markToolId] = [](const ToolBodyContext& c) -> QWidget* { return new WatermarkTab(c.controller); };
    bodies[exportToolId] = [](const ToolBodyContext& c) -> QWidget* { return new ExportTab(c.controller); };
    return bodies;
}

} // namespace quilra
