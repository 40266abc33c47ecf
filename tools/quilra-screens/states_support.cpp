// The help sheet, the About dialog and the feedback form.
#include "screen_states.h"

#include "data/support_links.h"
#include "features/support/about_dialog.h"
#include "features/support/feedback_dialog.h"
#include "features/support/support_sheet.h"
#include "platform/async/detach.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QVBoxLayout>

namespace quilra::screens {
namespace {

// A plain page standing in for the screen the help was opened from.
std::unique_ptr<QWidget> page(const StateContext&)
{
    auto window = std::make_unique<QWidget>();
    // The window fills its own background, so the capture does not show through it.
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    auto* label = new QLabel(QStringLiteral("Library"));
    label->setFont(QuilraTheme::font(16, QFont::DemiBold));
    layout->addWidget(label, 0, Qt::AlignTop | Qt::AlignLeft);
    return window;
}

// These are this build's settings with the donation handle cleared. They sit at namespace scope
// because `setOverride` is given their address, which must stay valid after the factory returns.
SupportSettings g_withoutDonation = [] {
    SupportSettings s = SupportSettings::ofThisBuild();
    s.donationHandle.clear();
    return s;
}();

std::function<std::unique_ptr<QWidget>(const StateContext&)> sheet(bool donation)
{
    return [donation](const StateContext& context) {
        // The override is set on every build, so a state never keeps the previous state's choice;
        // the donation variant sets it to null.
        SupportSettings::setOverride(donation ? nullptr : &g_withoutDonation);
        auto window = page(context);
        QWidget* raw = window.get();
        // The sheet opens on a later event-loop turn, after the window has been handed back. Its
        // coroutine is detached with a label.
        QTimer::singleShot(0, raw, [raw] { detach(showSupportSheet(raw), "showing the help sheet"); });
        return window;
    };
}

// A form service on the loopback address that takes the request and never answers, so the
// form stays in its sending state.
const SupportSettings& heldFormService()
{
    // The server is created once, parented to the application, and listens on a port chosen on the
    // loopback address. It never reads or answers, so a request sent to it stays pending.
    static QTcpServer* server = [] {
        auto* s = new QTcpServer(qApp);
        s->listen(QHostAddress::LocalHost);
        return s;
    }();
    // The base address is built from the server's port, so the server above must already be
    // listening; the function-local statics are initialised in order, server first.
    static SupportSettings settings = [] {
        SupportSettings s = SupportSettings::ofThisBuild();
        s.feedbackFormId = QStringLiteral("preview");
        s.formServiceBase = QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
        return s;
    }();
    return settings;
}

// empty leaves the form as it opened; sending fills in a title and submits it; blankTitle submits
// with no title.
enum class FormStep { empty, sending, blankTitle };

std::function<std::unique_ptr<QWidget>(const StateContext&)> form(FeedbackKind kind, FormStep step)
{
    return [kind, step](const StateContext& context) {
        // Only the sending step points the form at the held service; every other step clears the
        // override.
        SupportSettings::setOverride(step == FormStep::sending ? &heldFormService() : nullptr);
        auto window = page(context);
        QWidget* raw = window.get();
        QTimer::singleShot(0, raw, [raw, kind, step] {
            FeedbackDialog* dialog = FeedbackDialog::show(raw, kind);
            auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("feedbackSubmit"));
            // A submit with a blank title gives the form's own response to a missing title.
            if (step == FormStep::blankTitle) {
                submit->click();
            } else if (step == FormStep::sending) {
                dialog->findChild<QLineEdit*>(QStringLiteral("feedbackTitle"))->setText(QStringLiteral("Export hangs"));
                submit->click();
            }
        });
        return window;
    };
}

std::unique_ptr<QWidget> about(const StateContext& context)
{
    // The override is cleared, so the dialog shows this build's settings.
    SupportSettings::setOverride(nullptr);
    auto window = page(context);
    QWidget* raw = window.get();
    QTimer::singleShot(0, raw, [raw] { AboutDialog::show(raw); });
    return window;
}

const std::vector<QSize> sizes = {QSize(1366, 860), QSize(700, 900)};

const bool registered = [] {
    registerState({QStringLiteral("support-sheet"), sizes, sheet(true), {}, 500});
    registerState({QStringLiteral("support-sheet-no-donation"), sizes, sheet(false), {}, 500});
    // The dialog states are captured with `grabWithDialogs`, so the dialog over the page is
    // included in the picture.
    registerState({QStringLiteral("support-about"), sizes, about, {}, 200, grabWithDialogs});
    registerState({QStringLiteral("feedback-report-empty"), sizes, form(FeedbackKind::report, FormStep::empty), {}, 200,
                   grabWithDialogs});
    registerState({QStringLiteral("feedback-feature-empty"), sizes, form(FeedbackKind::feature, FormStep::empty), {}, 200,
                   grabWithDialogs});
    registerState({QStringLiteral("feedback-report-sending"), sizes, form(FeedbackKind::report, FormStep::sending), {},
                   200, grabWithDialogs});
    registerState({QStringLiteral("feedback-report-blank-title"), sizes, form(FeedbackKind::report, FormStep::blankTitle),
                   {}, 200, grabWithDialogs});
    return true;
}();

} // namespace
} // namespace quilra::screens
