#include "app/quilra_app.h"

#include "app/app_shell.h"
#include "app/text_scale.h"
#include "app/theme.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

namespace quilra {

QuilraApp::QuilraApp(WorkspaceController& workspace, LibraryController& library, QWidget* parent)
    : QWidget(parent), _workspace(workspace), _library(library)
{
    setObjectName(QStringLiteral("quilraRoot"));
    setWindowTitle(title());
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The pages' own minimum sizes must not hold the window above its own minimum.
    setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _shell = new AppShell(_library, _workspace, this);
    layout->addWidget(_shell);
}

void QuilraApp::configure(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setApplicationDisplayName(title());
    // The desktop's font is read before the theme replaces it; the theme's fonts and style
    // sheet are then made at the scale found.
    TextScale::detect();
    QuilraTheme::apply(app);
}

} // namespace quilra
