/*
 * Delivers a feedback message by the first route that works: a JSON POST to the configured form
 * service, then a pre-filled mail message, then copying diagnostics to the clipboard. The POST
 * goes only to an endpoint that isAllowedEndpoint accepts and runs under a deadline from a
 * replaceable timer factory. It counts as delivered only on a 2xx answer with no network error.
 */
#include "data/feedback_delivery.h"

#include "data/support_links.h"
#include "domain/json_read.h"
#include "platform/async/timer_seam.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include <atomic>
#include <memory>

namespace quilra {

namespace {

// Shared by every request, and stored and read atomically so it may be set from another thread.
std::atomic<TimerFactory*> g_timers{nullptr};

TimerFactory& timers()
{
    TimerFactory* t = g_timers.load();
    return t ? *t : TimerFactory::system();
}

// Replies and their manager may still be inside their own signal when the request ends.
struct DeleteLater {
    // Deleting on the event loop rather than at once lets an object that is still emitting finish
    // first.
    void operator()(QObject* object) const { object->deleteLater(); }
};

QByteArray requestBody(const QString& message, const std::optional<QString>& replyTo, const QString& subject,
                       const SupportSettings& settings)
{
    Json body = Json::object();
    body["_subject"] = subject.toStdString();
    body["message"] = message.toStdString();
    body["to"] = settings.supportAddress.toStdString();
    body["app"] = settings.appName.toStdString();
    // A blank or whitespace-only reply address leaves out both reply fields.
    const QString reply = replyTo ? replyTo->trimmed() : QString();
    if (!reply.isEmpty()) {
        body["_replyto"] = reply.toStdString();
        body["email"] = reply.toStdString();
    }
    return QByteArray::fromStdString(body.dump());
}

} // namespace

void SupportFeedback::setTimerFactory(TimerFactory* factory)
{
    g_timers.store(factory);
}

bool SupportFeedback::isAllowedEndpoint(const QUrl& endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return false;
    if (endpoint.scheme() == QLatin1String("https"))
        return true;
    QHostAddress address;
    return endpoint.scheme() == QLatin1String("http") && address.setAddress(endpoint.host()) && address.isLoopback();
}

QCoro::Task<FeedbackDelivery> SupportFeedback::send(QString message, std::optional<QString> replyTo, QString subject)
{
    const QString formId = SupportSettings::current().feedbackFormId.trimmed();
    // Without a form id, the network step is skipped entirely.
    if (!formId.isEmpty()) {
        auto post = _postFormspree(message, formId, replyTo, subject);
        if (co_await std::move(post))
            co_return FeedbackDelivery::sentInApp;
    }
    auto mail = SupportLinks::openContactMail(message, subject);
    if (co_await std::move(mail))
        co_return FeedbackDelivery::openedMailApp;
    auto copy = SupportLinks::copyDiagnostics();
    co_await std::move(copy);
    co_return FeedbackDelivery::copiedDraft;
}

QCoro::Task<bool> SupportFeedback::_postFormspree(QString message, QString formId, std::optional<QString> replyTo,
                                                  QString subject)
{
    const SupportSettings settings = SupportSettings::current();
    // StrictMode rejects a malformed URL, which then fails isAllowedEndpoint's validity test.
    const QUrl endpoint(settings.formServiceBase + QStringLiteral("/f/") + formId, QUrl::StrictMode);
    if (!isAllowedEndpoint(endpoint))
        co_return false;

    QNetworkRequest request(endpoint);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    // An answer that redirects is not an acceptance.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (endpoint.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(tls);
    }

    // The manager is declared first, so it is destroyed after the reply; both are deleted later,
    // on the event loop.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        manager->post(request, requestBody(message, replyTo, subject, settings)));
    bool timedOut = false;
    std::unique_ptr<OneShotTimer> deadline = timers().createTimer();
    QNetworkReply* pending = reply.get();
    // Aborting the reply finishes it, which resumes the co_await below. timedOut is captured by
    // reference, which holds because the timer is cancelled before this frame ends.
    deadline->start(postDeadline, [&timedOut, pending] {
        timedOut = true;
        pending->abort();
    });
    co_await pending;
    deadline->cancel();

    // A redirect is not followed, so it arrives as a 3xx status and fails the range test; a
    // missing status reads as 0.
    if (timedOut || reply->error() != QNetworkReply::NoError)
        co_return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return status >= 200 && status <= 299;
}

} // namespace quilra
