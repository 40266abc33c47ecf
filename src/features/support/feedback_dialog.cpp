/*
 * Builds the dialogs for reporting a problem and requesting a feature, and sends what the user
 * writes. The kind selects the heading, hints and subject prefix, and three free functions compose
 * the subject, the message and a copyable draft. Send runs _submit detached: it checks the title,
 * disables the buttons behind a spinner, awaits delivery, then closes the dialog or copies a draft
 * depending on the outcome. The details field is resized to its text within a line range whenever
 * its document size changes, and once more after the dialog is shown.
 */
#include "features/support/feedback_dialog.h"

#include "data/feedback_delivery.h"
#include "data/support_links.h"
#include "platform/failure_text.h"
#include "platform/async/detach.h"
#include "widgets/notice_host.h"
#include "widgets/spinner.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quilra {

namespace {

struct KindTexts {
    const char* heading;
    const char* titleHint;
    const char* detailsHint;
    const char* subjectPrefix;
};

KindTexts textsOf(FeedbackKind kind)
{
    // Any kind other than report gets the feature texts.
    if (kind == FeedbackKind::report)
        return {"Report a problem", "Short summary", "What happened? Steps to reproduce, RAW type (NEF/ORF), OS…", "[Bug]"};
    return {"Request a feature", "Feature title", "What would you like Quilra to do?", "[Feature]"};
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

} // namespace

QString feedbackSubject(FeedbackKind kind, const QString& trimmedTitle)
{
    // A report titled "Crash on export" gets the subject "[Bug] Crash on export".
    return utf8(textsOf(kind).subjectPrefix) + QLatin1Char(' ') + trimmedTitle;
}

QString feedbackMessage(const QString& trimmedDetails, const QString& diagnostics)
{
    // Empty details get a placeholder sentence, and the diagnostics always follow after a "---"
    // separator line.
    const QString details = trimmedDetails.isEmpty() ? QStringLiteral("(No details provided.)") : trimmedDetails;
    return details + QStringLiteral("\n\n---\n") + diagnostics + QLatin1Char('\n');
}

QString feedbackDraft(const QString& supportAddress, const QString& subject, const QString& message)
{
    // The draft is laid out as To and Subject header lines, a blank line, then the message.
    return QStringLiteral("To: ") + supportAddress + QStringLiteral("\nSubject: ") + subject + QStringLiteral("\n\n") +
           message;
}

FeedbackDialog* FeedbackDialog::show(QWidget* window, FeedbackKind kind)
{
    auto* dialog = new FeedbackDialog(window, kind);
    dialog->open();
    // Focus is set after open(), on the title, the one field a send requires.
    dialog->_title->setFocus(Qt::OtherFocusReason);
    return dialog;
}

FeedbackDialog::FeedbackDialog(QWidget* window, FeedbackKind kind)
    : DialogFrame(window, utf8(textsOf(kind).heading), contentWidth), _kind(kind), _notices(NoticeHost::of(window)),
      _title(new QLineEdit(this)), _details(new QPlainTextEdit(this)), _email(new QLineEdit(this))
{
    setObjectName(QStringLiteral("feedbackDialog"));
    const KindTexts texts = textsOf(kind);
    const QString address = SupportSettings::current().supportAddress;

    _title->setObjectName(QStringLiteral("feedbackTitle"));
    _title->setPlaceholderText(utf8(texts.titleHint));
    content()->addWidget(_title);

    _details->setObjectName(QStringLiteral("feedbackDetails"));
    _details->setPlaceholderText(utf8(texts.detailsHint));
    _details->setTabChangesFocus(true);
    // AdjustIgnored keeps the scroll area's size hint out of the way, so the fixed height from
    // fitDetails stands; documentSizeChanged refits as text is typed or rewraps.
    _details->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    connect(_details->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &FeedbackDialog::fitDetails);
    content()->addWidget(_details);
    // The first fit runs before showing, with an estimated border; showEvent refits with the
    // measured one.
    fitDetails();

    _email->setObjectName(QStringLiteral("feedbackEmail"));
    _email->setPlaceholderText(QStringLiteral("Your email (optional, for replies)"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    content()->addWidget(_email);

    const QString note = SupportLinks::canSendInApp()
                             ? QStringLiteral("Sends from the app to ") + address + QLatin1Char('.')
                             : QStringLiteral("Opens Mail to ") + address +
                                   QStringLiteral(" (in-app send needs Formspree — see docs/store).");
    addText(note, 12, ThemeRole::Muted)->setObjectName(QStringLiteral("feedbackNote"));

    _cancel = addAction(QStringLiteral("Cancel"), "feedbackCancel");
    // The label is kept because setSending clears the button text while the spinner shows and must
    // restore it afterwards.
    _sendLabel = SupportLinks::canSendInApp() ? QStringLiteral("Send") : QStringLiteral("Open Mail");
    _send = addAction(_sendLabel, "feedbackSubmit");
    // The width is pinned to the labelled size so the button keeps its width when its text is
    // cleared.
    _send->setMinimumWidth(_send->sizeHint().width());
    // The spinner is a child of the send button, and setSending centres it there.
    _spinner = new Spinner(16, _send);
    _spinner->hide();
    connect(_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(_send, &QPushButton::clicked, this, &FeedbackDialog::submit);
}

void FeedbackDialog::submit()
{
    // An exception from _submit becomes a "Could not send" notice and re-enables the buttons,
    // provided the dialog still exists.
    auto guarded = [](QPointer<FeedbackDialog> dialog, QPointer<NoticeHost> notices) -> QCoro::Task<> {
        try {
            co_await dialog->_submit();
        } catch (...) {
            const QString error = failureText(std::current_exception());
            if (dialog) {
                dialog->setSending(false);
                if (notices)
                    notices->showNotice(QStringLiteral("Could not send: ") + error);
            }
        }
    };
    detach(guarded(QPointer<FeedbackDialog>(this), _notices), "sending feedback");
}

QCoro::Task<> FeedbackDialog::_submit()
{
    const QString title = _title->text().trimmed();
    const QString details = _details->toPlainText().trimmed();
    // An empty title stops before anything is disabled, and only a notice is shown.
    if (title.isEmpty()) {
        if (_notices)
            _notices->showNotice(QStringLiteral("Add a short title."));
        co_return;
    }
    setSending(true);
    const QString subject = feedbackSubject(_kind, title);
    const QString message = feedbackMessage(details, SupportLinks::diagnosticsBlurb());
    const QString email = _email->text().trimmed();
    // An empty email field means no reply address is sent.
    const std::optional<QString> replyTo = email.isEmpty() ? std::nullopt : std::optional<QString>(email);

    // The guards are taken before the await because the dialog may be closed or destroyed while
    // the send runs.
    QPointer<FeedbackDialog> self(this);
    QPointer<NoticeHost> notices = _notices;
    const FeedbackDelivery outcome = co_await SupportFeedback::send(message, replyTo, subject);
    // Closed during the send: the outcome is neither reported nor acted on.
    if (!self || !self->isVisible())
        co_return;
    setSending(false);
    const QString address = SupportSettings::current().supportAddress;
    // Sending in the app or opening the mail app closes the dialog; a copied draft leaves it open
    // with the fields intact so the user can try again.
    switch (outcome) {
    case FeedbackDelivery::sentInApp:
        close();
        if (notices)
            notices->showNotice(QStringLiteral("Thanks — message sent."));
        break;
    case FeedbackDelivery::openedMailApp:
        close();
        if (notices)
            notices->showNotice(QStringLiteral("Opened Mail — tap Send in your email app."));
        break;
    case FeedbackDelivery::copiedDraft:
        QGuiApplication::clipboard()->setText(feedbackDraft(address, subject, message));
        if (notices)
            notices->showNotice(QStringLiteral("Could not send — draft copied. Email ") + address + QLatin1Char('.'));
        break;
    }
}

int FeedbackDialog::detailsLines() const
{
    // The plain-text layout measures its document in lines, wrapped lines included.
    const double lines = _details->document()->documentLayout()->documentSize().height();
    // A document 3.2 lines tall rounds up to 4, which is then held between detailsMinLines and
    // detailsMaxLines.
    return std::clamp(int(std::ceil(lines)), detailsMinLines, detailsMaxLines);
}

void FeedbackDialog::fitDetails()
{
    // The field's own border and padding around the text viewport; estimated until shown.
    const int chrome = _details->isVisible() ? _details->height() - _details->viewport()->height()
                                             : 2 * _details->frameWidth() + 10;
    // A laid-out line may stand a pixel taller than the font's line spacing; the field keeps
    // one pixel below its last line free, as the editor's own scrolling measure does.
    const QFontMetricsF metrics(_details->font());
    const int line = int(std::ceil(std::max(metrics.lineSpacing(), metrics.height())));
    // The height is lines × line height, plus the document margin top and bottom, the spare pixel
    // and the border. For example, 4 lines of 17 px, a margin of 4 and a border of 12 give 68 + 8
    // + 1 + 12 = 89.
    const int height = detailsLines() * line + 2 * int(std::ceil(_details->document()->documentMargin())) + 1 + chrome;
    // The height is set only when it differs, since this runs on every change to the document
    // size.
    if (_details->height() != height || _details->minimumHeight() != height)
        _details->setFixedHeight(height);
    // Up to five lines the field is as tall as its text; only a longer text scrolls.
    const double lines = _details->document()->documentLayout()->documentSize().height();
    _details->setVerticalScrollBarPolicy(lines > detailsMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void FeedbackDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    // Queued so the fit runs after the show completes, when the viewport has its real size and the
    // measured border replaces the estimate.
    QMetaObject::invokeMethod(this, &FeedbackDialog::fitDetails, Qt::QueuedConnection);
}

void FeedbackDialog::setSending(bool sending)
{
    // Disabling the focused send button would pass the focus on round to the title field,
    // which selects its text; the focus waits on the dialog and comes back to the button.
    if (sending && _send->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // This is read before the buttons are re-enabled, so only focus parked on the dialog by the
    // branch above is handed back to the send button.
    const bool returnFocus = !sending && hasFocus();
    _sending = sending;
    _cancel->setEnabled(!sending);
    _send->setEnabled(!sending);
    _send->setText(sending ? QString() : _sendLabel);
    if (sending) {
        _spinner->move((_send->width() - _spinner->width()) / 2, (_send->height() - _spinner->height()) / 2);
        _spinner->show();
    } else {
        _spinner->hide();
    }
    if (returnFocus)
        _send->setFocus(Qt::OtherFocusReason);
}

} // namespace quilra
