#pragma once

#include "support/temp_dir.h"

#include <QProcessEnvironment>

namespace quilra::test {

// This process's environment for a program a test starts: offscreen, with its home and its
// XDG configuration, data and cache folders inside `home`.
QProcessEnvironment programEnvironment(const TempDir& home);

} // namespace quilra::test
