#include "app/app_main.h"
#include "data/platform_raw_decode.h"
#include "platform/app_host.h"
#include "platform/async/detach.h"

#include <QMainWindow>

extern "C" int quilra_app_main(QuilraHost* host)
{
    if (!host || host->version != QuilraHost::currentVersion || !host->window || !host->messenger)
        return 2;
    quilra::PlatformRawDecode::setMessenger(host->messenger);
    // Start-up goes on in the event loop; the window fills when the controllers are ready.
    quilra::detach(quilra::main(host->window), "starting the application");
    return 0;
}
