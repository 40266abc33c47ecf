#include "host_application.h"
#include "main_window.h"
#include "raw_image_decoder.h"

#include "platform/app_host.h"
#include "platform/channel/messenger.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    quilra::configureApplication(app);
    quilra::quitOnTerminationSignals();

    quilra::Messenger messenger;
    quilra::RawImageDecoder::register_(messenger);
    quilra::MainWindow window;

    QuilraHost host;
    host.messenger = &messenger;
    host.window = &window;
    if (const int rc = quilra_app_main(&host); rc != 0)
        return rc;

    window.show();
    return app.exec();
}
