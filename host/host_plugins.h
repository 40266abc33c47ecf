#pragma once

#include <array>

namespace quilra {

class PluginRegistrar;
class PluginRegistry;

// One platform plugin of the host: its registration key and what it registers.
struct HostPlugin {
    const char* key;
    void (*registerWith)(PluginRegistrar& registrar);
};

// The five plugins in the order they must be registered: drop target, file chooser,
// preferences store, database access, URL opener.
const std::array<HostPlugin, 5>& hostPlugins();

// Registers every plugin of `hostPlugins` with `registry`, in order.
void registerHostPlugins(PluginRegistry& registry);

} // namespace quilra
