#include "features/workspace/workspace_screen.h"

#include "features/workspace/workspace_controller.h"

namespace quilra {

WorkspaceScreen::WorkspaceScreen(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("workspaceScreen"));
}

} // namespace quilra
