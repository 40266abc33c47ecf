/*
 * Builds the About dialog from a fixed list of texts plus two or three actions, and copies the
 * diagnostics on request. The coffee action is added only when the support links offer one. Copy
 * info runs detached and reports through the notice host of the parent window.
 */
#include "features/support/about_dialog.h"

#include "data/support_links.h"
#include "platform/async/detach.h"
#include "widgets/notice_host.h"

#include <QLabel>
#include <QPushButton>

namespace quilra {

AboutDialog* AboutDialog::show(QWidget* window)
{
    // open() returns at once, so show hands back the dialog while it is still up.
    auto* dialog = new AboutDialog(window);
    dialog->open();
    return dialog;
}

AboutDialog::AboutDialog(QWidget* window)
    : DialogFrame(window, QStringLiteral("About"), 360), _notices(NoticeHost::of(window))
{
    setObjectName(QStringLiteral("aboutDialog"));
    addText(QStringLiteral("Quilra ZQ Studio"), 15, ThemeRole::Text, QFont::DemiBold);
    addText(SupportLinks::diagnosticsBlurb(), 12, ThemeRole::Muted)->setObjectName(QStringLiteral("aboutDiagnostics"));
    addText(QStringLiteral("Beta — features and behavior may change. Feedback welcome."), 12, ThemeRole::Gold);
    addText(QStringLiteral("Stamp EXIF, crop, adjust, and watermark — your originals stay untouched."), 12,
            ThemeRole::Muted);

    if (SupportLinks::hasBuyMeACoffee()) {
        connect(addAction(QStringLiteral("Buy us a coffee"), "aboutCoffee"), &QPushButton::clicked, this,
                [] { detach(SupportLinks::openBuyMeACoffee(), "opening the donation page"); });
    }
    connect(addAction(QStringLiteral("Copy info"), "aboutCopyInfo"), &QPushButton::clicked, this, &AboutDialog::copyInfo);
    connect(addAction(QStringLiteral("Close"), "aboutClose"), &QPushButton::clicked, this, &QDialog::close);
}

void AboutDialog::copyInfo()
{
    // The copy is awaited first. The notice appears only if the dialog is still alive and visible
    // and the host still exists, so closing the dialog during the copy keeps it silent.
    auto run = [](QPointer<AboutDialog> dialog, QPointer<NoticeHost> notices) -> QCoro::Task<> {
        co_await SupportLinks::copyDiagnostics();
        if (dialog && dialog->isVisible() && notices)
            notices->showNotice(QStringLiteral("Diagnostics copied."));
    };
    detach(run(QPointer<AboutDialog>(this), _notices), "copying the diagnostics");
}

} // namespace quilra
