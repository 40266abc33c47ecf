#pragma once

#include <QString>

#include <array>

namespace quilra {

// The shell's three pages in their order: label and icon.
struct ShellDestination {
    const char* label;
    const char* icon;
    const char* objectKey; // names the destination's controls ("railLibrary", "barLibrary")
};

inline constexpr std::array<ShellDestination, 3> shellDestinations{{
    {"Library", "photo_library", "Library"},
    {"Editor", "tune", "Editor"},
    {"Shutter", "photo_camera", "Shutter"},
}};

} // namespace quilra
