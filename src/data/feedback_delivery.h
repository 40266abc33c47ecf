#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quilra {

class TimerFactory;

// How a feedback message went out.
enum class FeedbackDelivery {
    sentInApp,     // the form service accepted it
    openedMailApp, // a pre-filled mail message was handed to the mail application
    copiedDraft,   // neither; the clipboard holds text to send by hand
};

// Delivers one feedback message: the form service when a form id is configured, else a
// mail message, else the clipboard.
class SupportFeedback {
public:
    // The whole request, from sending to the last byte of the answer.
    static constexpr std::chrono::milliseconds postDeadline{20000};

    static QCoro::Task<FeedbackDelivery> send(QString message, std::optional<QString> replyTo, QString subject);

    // The clock of the request deadline (not owned; nullptr restores the system's), for tests.
    static void setTimerFactory(TimerFactory* timers);

    // Whether the form service may be reached at `endpoint`: HTTPS, or plain HTTP to a
    // loopback address only.
    static bool isAllowedEndpoint(const QUrl& endpoint);

private:
    static QCoro::Task<bool> _postFormspree(QString message, QString formId, std::optional<QString> replyTo,
                                            QString subject);
};

} // namespace quilra
