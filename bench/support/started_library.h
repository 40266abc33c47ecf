#pragma once

#include "features/library/library_controller.h"

#include <QString>

#include <memory>

namespace quilra::bench {

// A library controller over the settings in `settingsFile`, started as start-up leaves it.
std::unique_ptr<LibraryController> startedLibrary(const QString& settingsFile);

} // namespace quilra::bench
