#pragma once

#include "features/workspace/workspace_stage.h"

#include <array>

namespace quilra {

// The body of each tool's stage, by tool id; an empty factory shows the stage's placeholder.
std::array<ToolBodyFactory, 6> workspaceToolBodies();

} // namespace quilra
