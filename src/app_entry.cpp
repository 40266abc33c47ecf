#include "data/platform_raw_decode.h"
#include "domain/resource_budgets.h"
#include "platform/app_host.h"
#include "platform/fonts/app_fonts.h"

#include <QMainWindow>
#include <QWidget>

extern "C" int quilra_app_main(QuilraHost* host)
{
    if (!host || host->version != QuilraHost::currentVersion || !host->window || !host->messenger)
        return 2;
    quilra::ResourceBudgets::applyImageCacheLimits();
    quilra::registerAppFonts();
    quilra::PlatformRawDecode::setMessenger(host->messenger);
    auto* root = new QWidget(host->window);
    root->setObjectName(QStringLiteral("quilraRoot"));
    host->window->setCentralWidget(root);
    host->window->setWindowTitle(QStringLiteral("Quilra ZQ Studio (Beta)"));
    return 0;
}
