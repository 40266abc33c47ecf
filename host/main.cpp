/*
 * Starts the host: builds the Qt application, the messenger, the main window and the plugin
 * registry, registers the RAW decoder channel, then hands control to the App before showing the
 * window.
 */
#include "host_application.h"
#include "host_plugins.h"
#include "main_window.h"
#include "plugin_registry.h"
#include "raw_image_decoder.h"

#include "platform/app_host.h"
#include "platform/channel/messenger.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // QApplication must exist before any widget or notifier is made, and configureApplication has
    // to run before settings or images are read.
    QApplication app(argc, argv);
    quilra::configureApplication(app);
    quilra::quitOnTerminationSignals();

    quilra::Messenger messenger;
    quilra::MainWindow window;
    quilra::PluginRegistry plugins;
    quilra::registerHostPlugins(plugins);
    quilra::RawImageDecoder::register_(messenger);

    QuilraHost host;
    host.messenger = &messenger;
    host.window = &window;
    // A non-zero code from the App ends the process before the window is ever shown.
    if (const int rc = quilra_app_main(&host); rc != 0)
        return rc;

    window.show();
    return app.exec();
}
