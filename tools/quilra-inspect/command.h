#pragma once

// Subcommands of quilra-inspect. Each lives in its own file and registers itself:
//
//     static const bool registered = registerInspectCommand({"name", "usage", run});

#include <QStringList>

#include <vector>

namespace quilra::inspect {

struct InspectCommand {
    const char* name;
    const char* usage; // the arguments, such as "FILE..."
    int (*run)(const QStringList& args);
    bool needsGui = false; // painting and fonts: runs under an offscreen QGuiApplication
};

bool registerInspectCommand(const InspectCommand& command);
const std::vector<InspectCommand>& inspectCommands();

} // namespace quilra::inspect
