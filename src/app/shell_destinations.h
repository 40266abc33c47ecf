#pragma once

#include <QString>

#include <array>

namespace quilra {

// The shell's three pages in their order: label and icon. A destination's controls are named
// after its label ("railLibrary", "barLibrary").
struct ShellDestination {
    const char* label;
    const char* icon;
};

inline constexpr std::array<ShellDestination, 3> shellDestinations{{
    {"Library", "photo_library"},
    {"Editor", "tune"},
    {"Shutter", "photo_camera"},
}};

} // namespace quilra
