#pragma once

// Runs a developer tool from build/tools as a program, offscreen, with its home and its
// configuration, data and cache folders inside a test's temporary folder.

#include "support/temp_dir.h"

#include <QByteArray>
#include <QStringList>

namespace quilra::test {

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output; // standard output and error, merged
};

ToolRun runTool(const char* tool, const QStringList& arguments, const TempDir& home);

} // namespace quilra::test
