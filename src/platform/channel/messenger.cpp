/*
 * Keeps a mutex-guarded table of handlers keyed by channel name and runs calls against it. The
 * callback form looks up the handler under the lock and wraps `done` in a Reply. It then posts the
 * handler to the application object's event loop. The coroutine form turns that callback into a
 * QFuture, which it awaits.
 */
#include "platform/channel/messenger.h"

#include "platform/failure_text.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <exception>
#include <memory>

namespace quilra {

void Messenger::setHandler(const QString& channel, MethodHandler handler)
{
    QMutexLocker lock(&_mutex);
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

bool Messenger::hasHandler(const QString& channel) const
{
    QMutexLocker lock(&_mutex);
    return _handlers.contains(channel);
}

void Messenger::invoke(const QString& channel, MethodCall call, std::function<void(MethodResult)> done)
{
    MethodHandler handler;
    {
        QMutexLocker lock(&_mutex);
        // The copy is taken under the lock so the handler runs without holding it; a setHandler
        // after this point does not affect this call.
        handler = _handlers.value(channel);
    }
    Reply reply(std::move(done));
    if (!handler) {
        reply.answer(MethodResult::noHandler());
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handler = std::move(handler), call = std::move(call), reply]() {
            try {
                handler(call, reply);
            } catch (...) {
                reply.error(QLatin1String(Reply::handlerErrorCode), failureText(std::current_exception()));
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<MethodResult> Messenger::invoke(QString channel, MethodCall call)
{
    auto promise = std::make_shared<QPromise<MethodResult>>();
    QFuture<MethodResult> future = promise->future();
    promise->start();
    invoke(channel, std::move(call), [promise](MethodResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace quilra
