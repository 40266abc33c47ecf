#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quilra {

// The six editing tools, in rail order; a tool's id is its position.
struct WorkspaceTool {
    int id;
    const char* label;
    const char* icon; // name in the icon set
};

inline constexpr int cropToolId = 0;
inline constexpr int adjustToolId = 1;
inline constexpr int captionToolId = 2;
inline constexpr int fieldsToolId = 3;
inline constexpr int markToolId = 4;
inline constexpr int exportToolId = 5;

inline constexpr std::array<WorkspaceTool, 6> workspaceTools{{
    {0, "Crop", "crop_free"},
    {1, "Adjust", "tonality"},
    {2, "Caption", "notes"},
    {3, "Fields", "data_object"},
    {4, "Mark", "water_drop"},
    {5, "Export", "ios_share"},
}};

inline QString toolLabel(int id)
{
    for (const WorkspaceTool& t : workspaceTools) {
        if (t.id == id)
            return QString::fromLatin1(t.label);
    }
    return QString();
}

// The screen's own view state: which stage is open, whether the Adjust tool edits masks,
// which mask is chosen. Never saved.
struct WorkspaceViewState {
    std::optional<int> selectedTool;
    bool maskMode = false;
    std::optional<QString> selectedMaskId;

    // A tap on a rail cell: the open tool closes, another one opens; leaving Adjust ends mask editing.
    void selectTool(int id)
    {
        selectedTool = selectedTool == id ? std::nullopt : std::optional<int>(id);
        if (selectedTool != adjustToolId)
            maskMode = false;
    }
    void done()
    {
        selectedTool.reset();
        maskMode = false;
    }
    bool cropEditing() const { return selectedTool == cropToolId; }
    bool maskEditing() const { return selectedTool == adjustToolId && maskMode; }
};

} // namespace quilra
