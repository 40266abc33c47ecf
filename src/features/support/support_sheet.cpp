/*
 * Builds the in-window help sheet, animates it, and runs whatever the user picked once it has
 * closed. showSupportSheet creates a SupportSheet over the context's window, opens it, waits for
 * its `closed` signal, and then opens the feedback dialog, the about dialog or the contact mail
 * according to the follow-up it carries. The sheet covers the whole window as a dimmed scrim. It
 * places its panel from the `_shown` fraction, which `_slide` drives, plus a drag offset. close
 * records the follow-up and slides the panel out, and finishClose emits `closed` and schedules
 * deletion. Link rows run their tasks detached and report failures through the window's
 * NoticeHost.
 */
#include "features/support/support_sheet.h"

#include "app/theme.h"
#include "data/support_links.h"
#include "features/support/about_dialog.h"
#include "features/support/feedback_dialog.h"
#include "features/support/support_sheet_widget.h"
#include "features/support/support_tile.h"
#include "platform/async/detach.h"
#include "widgets/notice_host.h"

#include "widgets/sheet_parts.h"
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace quilra {

namespace {

// The panel is drawn with 12-pixel rounded corners. On windows wider than 640 it keeps that width
// and is centred.
constexpr int cornerRadius = 12;
constexpr int maxPanelWidth = 640;

// This runs detached after the sheet is deleted, so it holds only a guarded pointer to the notice
// host. If that host is gone the notice is skipped.
QCoro::Task<> openContactMail(QPointer<NoticeHost> notices)
{
    const bool opened = co_await SupportLinks::openContactMail();
    // Shown whatever closed meanwhile: the sheet is gone by now, and the user must still learn
    // that no mail message was opened.
    if (!opened && notices)
        notices->showNotice(QStringLiteral("Could not open contact."));
}

} // namespace

// `_notices` is looked up once from the window, so later link failures do not need the window
// again.
SupportSheet::SupportSheet(QWidget* window)
    : QWidget(window), _panel(new QWidget(this)), _slide(new QVariantAnimation(this)), _notices(NoticeHost::of(window))
{
    setObjectName(QStringLiteral("supportSheet"));
    // Strong focus, together with the setFocus call in open, lets Escape reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    _panel->setObjectName(QStringLiteral("supportSheetPanel"));
    // The panel filter paints the panel and handles drags; the window filter keeps the sheet sized
    // to the window.
    _panel->installEventFilter(this);
    window->installEventFilter(this);
    addRows();
    // Each animation frame moves the panel to the animated fraction.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { placePanel(v.toReal()); });
    // `finished` fires after both the slide-in and the slide-out. Only the slide-out, marked by
    // `_closing`, ends in finishClose.
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        if (_closing)
            finishClose();
    });
}

// If the sheet is deleted before finishClose has run, `closed(none)` is still emitted here.
// `_emitted` keeps it to exactly one emission across both paths.
SupportSheet::~SupportSheet()
{
    if (!_emitted) {
        _emitted = true;
        Q_EMIT closed(SupportFollowUp::none);
    }
}

void SupportSheet::addRows()
{
    // The settings give the version line, the contact address and the website host shown below.
    const SupportSettings& settings = SupportSettings::current();
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    layout->addWidget(new SheetHandle(_panel));

    auto* heading = new QLabel(QStringLiteral("Help & feedback"), _panel);
    heading->setObjectName(QStringLiteral("supportSheetHeading"));
    heading->setFont(QuilraTheme::font(16, QFont::DemiBold));
    heading->setContentsMargins(16, 4, 16, 0);
    layout->addWidget(heading);
    auto* version = new QLabel(settings.appName + QStringLiteral(" · v") + settings.versionLabel, _panel);
    version->setObjectName(QStringLiteral("supportSheetVersion"));
    version->setFont(QuilraTheme::font(12));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setStyleSheet(QStringLiteral("color: %1").arg(QuilraTheme::muted().name()));
    version->setContentsMargins(16, 2, 16, 8);
    layout->addWidget(version);

    // Each row gets the object name "supportRow_" plus its id. Its action is connected with the
    // sheet as context, so the action is dropped once the sheet is deleted.
    auto addTile = [&](const char* id, const char* icon, const QString& title, const QString& subtitle, auto action) {
        auto* tile = new SupportTile(QString::fromLatin1(icon), title, subtitle, _panel);
        tile->setObjectName(QStringLiteral("supportRow_") + QString::fromLatin1(id));
        connect(tile, &QAbstractButton::clicked, this, action);
        layout->addWidget(tile);
    };
    // Follow-up rows only close the sheet and leave their work to showSupportSheet after the
    // slide-out. Link rows, by contrast, launch at once while the sheet stays open.
    addTile("report", "bug_report", QStringLiteral("Report a problem"), QStringLiteral("Something broken or unexpected"),
            [this] { close(SupportFollowUp::reportProblem); });
    addTile("feature", "lightbulb", QStringLiteral("Request a feature"),
            QStringLiteral("Ideas that would help your workflow"), [this] { close(SupportFollowUp::requestFeature); });
    addTile("contact", "mail", QStringLiteral("Contact"), QStringLiteral("Email ") + settings.supportAddress,
            [this] { close(SupportFollowUp::contact); });
    // The coffee row appears only when SupportLinks reports such a link.
    if (SupportLinks::hasBuyMeACoffee())
        addTile("coffee", "coffee", QStringLiteral("Buy us a coffee"),
                QStringLiteral("Support Quilra ZQ on Buy Me a Coffee"), [this] { launch(&SupportLinks::openBuyMeACoffee); });
    // Only the host part of the website URL is shown in the title.
    addTile("website", "language", QStringLiteral("Visit ") + QUrl(settings.websiteUrl).host(),
            QStringLiteral("Photography & stories"), [this] { launch(&SupportLinks::openWebsite); });
    addTile("instagram", "photo_camera", QStringLiteral("Instagram"), QStringLiteral("@quilra_zq"),
            [this] { launch(&SupportLinks::openInstagram); });
    addTile("privacy", "privacy_tip", QStringLiteral("Privacy policy"), QStringLiteral("How Quilra handles your photos"),
            [this] { launch(&SupportLinks::openPrivacyPolicy); });
    addTile("about", "info", QStringLiteral("About"), QStringLiteral("Version and diagnostics"),
            [this] { close(SupportFollowUp::about); });
}

// `run` captures nothing and takes its arguments by value, so they live in the coroutine frame. A
// captured closure would be destroyed when launch returns, while the coroutine is still suspended.
void SupportSheet::launch(QCoro::Task<bool> (*link)())
{
    auto run = [](QPointer<SupportSheet> sheet, QPointer<NoticeHost> notices, QCoro::Task<bool> task) -> QCoro::Task<> {
        const bool opened = co_await std::move(task);
        // Unlike the contact mail, a failure is shown only while the sheet still exists and is not
        // closing.
        if (!opened && sheet && !sheet->isClosing() && notices)
            notices->showNotice(QStringLiteral("Could not open the link."));
    };
    // `link()` is called here, so the link task is created now. The pointers are guarded because
    // the sheet may be deleted before the task finishes.
    detach(run(QPointer<SupportSheet>(this), _notices, link()), "opening a support link");
}

// Requires a parent window, which is the one given to the constructor. The slide runs from 0 to 1
// over slideInMs with an easing that slows towards the end.
void SupportSheet::open()
{
    const QWidget* window = parentWidget();
    setGeometry(window->rect());
    // At fraction 0 the panel's top sits exactly on the window's bottom edge (y = restY + h =
    // height()), so nothing shows before the slide starts.
    placePanel(0.0);
    // Focus is captured before setFocus, so the widget that had focus before the sheet is the one
    // recorded for finishClose to restore.
    _focusReturn.capture();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    _slide->setDuration(slideInMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    _slide->start();
}

// A second call is ignored, so the first follow-up wins. Any slide-in is stopped and the slide-out
// starts from wherever the panel is now.
void SupportSheet::close(SupportFollowUp followUp)
{
    if (_closing)
        return;
    _closing = true;
    _followUp = followUp;
    _slide->stop();
    _slide->setStartValue(_shown);
    _slide->setEndValue(0.0);
    // The duration scales with how far the panel is up. At `_shown` 0.5 it is 200 × 0.5 = 100 ms.
    // At 0 it is floored to 1 ms, so the animation still runs and reaches finishClose.
    _slide->setDuration(qMax(1, int(slideOutMs * _shown)));
    _slide->setEasingCurve(QEasingCurve::InCubic);
    _slide->start();
}

void SupportSheet::finishClose()
{
    // Focus goes back to where it was before the sheet is hidden.
    _focusReturn.giveBack(this);
    hide();
    if (!_emitted) {
        _emitted = true;
        Q_EMIT closed(_followUp);
    }
    // Awaiters hear `closed` through a queued call on this object; deleting it only after the
    // calls already posted keeps that call from being dropped with the object.
    QTimer::singleShot(0, this, &QObject::deleteLater);
}

// Clamped to the sheet's height, so in a short window the panel is cut at the bottom rather than
// pushed above the top.
int SupportSheet::panelHeight() const { return qMin(_panel->sizeHint().height(), height()); }

void SupportSheet::placePanel(qreal shownFraction)
{
    _shown = shownFraction;
    const int w = qMin(width(), maxPanelWidth);
    const int h = panelHeight();
    const int restY = height() - h;
    // At fraction 1 the panel rests at restY plus the drag offset. At fraction 0 its top is at
    // height(). For example, with height 800, h 400 and no drag, fraction 0.5 gives y = 400 +
    // round(0.5 × 400) = 600. With a drag of 100 at fraction 1, y = 500.
    const int y = restY + _dragOffset + qRound((1.0 - shownFraction) * (h - _dragOffset));
    _panel->setGeometry((width() - w) / 2, y, w, h);
    // Repaints the scrim, whose opacity follows `_shown`.
    update();
}

bool SupportSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the sheet covering the window and the panel in place while the window resizes.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placePanel(_shown);
    } else if (watched == _panel) {
        switch (event->type()) {
        // Returning true stops the panel's own paint event, so only paintSheetPanel draws it.
        case QEvent::Paint: {
            QPainter p(_panel);
            paintSheetPanel(p, _panel->rect(), cornerRadius);
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The press point is stored minus the current offset, so a new drag continues from
            // where the panel sits. Every press is consumed, which keeps it away from the sheet's
            // mousePressEvent, where it would close the sheet.
            if (e->button() == Qt::LeftButton && !_closing)
                _dragStartY = qRound(e->globalPosition().y()) - _dragOffset;
            return true;
        }
        // A `_dragStartY` of -1 means no drag is active. The offset is clamped at 0, so the panel
        // cannot be dragged above its rest position.
        case QEvent::MouseMove:
            if (_dragStartY >= 0) {
                auto* e = static_cast<QMouseEvent*>(event);
                _dragOffset = qMax(0, qRound(e->globalPosition().y()) - _dragStartY);
                placePanel(_shown);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_dragStartY >= 0) {
                _dragStartY = -1;
                // Dragging more than a quarter of the panel's height closes the sheet. With h 400,
                // an offset over 100 closes it. The offset stays in place, so the slide-out
                // continues from the dragged position.
                if (_dragOffset > panelHeight() / 4) {
                    close();
                } else {
                    // A short drag snaps the panel back to rest.
                    _dragOffset = 0;
                    placePanel(_shown);
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SupportSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the sheet with no follow-up. Other keys go to QWidget.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SupportSheet::mousePressEvent(QMouseEvent* event)
{
    // Only the scrim gets here: the panel takes its own presses.
    if (event->button() == Qt::LeftButton)
        close();
}

void SupportSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The scrim's alpha follows the slide, reaching 0.75 when the sheet is fully up and, for
    // example, 0.375 halfway.
    p.fillRect(rect(), QuilraTheme::withOpacity(ThemeRole::Panel, 0.75 * _shown));
}

// A null context returns at once. The window is guarded because it may be destroyed while the
// sheet is open. The notice host is fetched before the sheet is created, for the contact
// follow-up.
QCoro::Task<> showSupportSheet(QWidget* context)
{
    if (context == nullptr)
        co_return;
    QPointer<QWidget> window = context->window();
    QPointer<NoticeHost> notices = NoticeHost::of(window);
    auto* sheet = new SupportSheet(window);
    sheet->open();
    // Resumes with the argument of the one `closed` emission.
    const SupportFollowUp followUp = co_await qCoro(sheet, &SupportSheet::closed);
    // When the window is gone the follow-up is dropped, since every follow-up needs it.
    if (!window)
        co_return;
    switch (followUp) {
    case SupportFollowUp::none:
        break;
    case SupportFollowUp::reportProblem:
        FeedbackDialog::show(window, FeedbackKind::report);
        break;
    case SupportFollowUp::requestFeature:
        FeedbackDialog::show(window, FeedbackKind::feature);
        break;
    case SupportFollowUp::contact:
        // Runs detached, so showSupportSheet completes without waiting for the mail application.
        detach(openContactMail(notices), "opening the contact mail");
        break;
    case SupportFollowUp::about:
        AboutDialog::show(window);
        break;
    }
}

} // namespace quilra
