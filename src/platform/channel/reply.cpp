/*
 * Gives each Reply a shared State holding the delivery callback and an atomic answered flag. Every
 * answer goes through answer(), where only the first caller moves the callback out and posts it to
 * the application object's thread. The State's destructor answers with an error if no copy ever
 * did.
 */
#include "platform/channel/reply.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace quilra {

namespace {

void deliverOnUiThread(Reply::Deliver deliver, MethodResult result)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object the result is dropped and `deliver` never runs.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); },
        Qt::QueuedConnection);
}

} // namespace

struct Reply::State {
    explicit State(Deliver d) : deliver(std::move(d)) {}
    ~State()
    {
        if (!answered.exchange(true))
            deliverOnUiThread(std::move(deliver),
                              MethodResult::error(QLatin1String(droppedCode), QStringLiteral("The handler dropped the reply")));
    }

    Deliver deliver;
    std::atomic<bool> answered{false};
};

Reply::Reply(Deliver deliver) : _state(std::make_shared<State>(std::move(deliver))) {}

void Reply::answer(MethodResult result) const
{
    // exchange tests and sets in one step, so two threads answering at once cannot both deliver.
    if (_state->answered.exchange(true))
        return;
    deliverOnUiThread(std::move(_state->deliver), std::move(result));
}

void Reply::success(Value value) const
{
    answer(MethodResult::success(std::move(value)));
}

void Reply::error(QString code, QString message, Value details) const
{
    answer(MethodResult::error(std::move(code), std::move(message), std::move(details)));
}

void Reply::notImplemented() const
{
    answer(MethodResult::notImplemented());
}

bool Reply::answered() const
{
    return _state->answered.load();
}

} // namespace quilra
