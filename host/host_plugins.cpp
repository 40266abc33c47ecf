#include "host_plugins.h"

#include "plugin_registry.h"

namespace quilra {

namespace {

// On Linux the App reaches each facility through Qt in the same process (drag and drop,
// QFileDialog, QSettings, the desktop's URL handlers), so a plugin's registration only names
// the channel it stands for.
void registerDropTarget(PluginRegistrar& r) { r.addChannel(QStringLiteral("quilra_zq/drop_target")); }
void registerFileChooser(PluginRegistrar& r) { r.addChannel(QStringLiteral("quilra_zq/file_chooser")); }
void registerPreferences(PluginRegistrar& r) { r.addChannel(QStringLiteral("quilra_zq/preferences")); }
// Registered in its place; nothing in the application opens a database.
void registerDatabase(PluginRegistrar& r) { r.addChannel(QStringLiteral("quilra_zq/database")); }
void registerUrlOpener(PluginRegistrar& r) { r.addChannel(QStringLiteral("quilra_zq/url_opener")); }

} // namespace

const std::array<HostPlugin, 5>& hostPlugins()
{
    static const std::array<HostPlugin, 5> plugins{{
        {"quilra.drop_target", registerDropTarget},
        {"quilra.file_chooser", registerFileChooser},
        {"quilra.preferences", registerPreferences},
        {"quilra.database", registerDatabase},
        {"quilra.url_opener", registerUrlOpener},
    }};
    return plugins;
}

void registerHostPlugins(PluginRegistry& registry)
{
    for (const HostPlugin& plugin : hostPlugins())
        plugin.registerWith(registry.registrarFor(QString::fromLatin1(plugin.key)));
}

} // namespace quilra
