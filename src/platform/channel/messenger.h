#pragma once

#include "platform/channel/method_call.h"
#include "platform/channel/reply.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace quilra {

// Handlers run on the UI thread. They answer through the reply, now or later, from any
// thread; an exception thrown by the handler itself becomes an error answer.
using MethodHandler = std::function<void(const MethodCall& call, Reply reply)>;

// The named method channels between the host and the App. The host owns the one
// instance and hands it to the App; both sides only ever talk through that object.
class Messenger {
public:
    Messenger() = default;
    virtual ~Messenger() = default;
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // An empty handler removes the channel's handler.
    virtual void setHandler(const QString& channel, MethodHandler handler);
    virtual bool hasHandler(const QString& channel) const;

    // Calls the channel's handler on a later turn of the UI loop; `done` runs exactly once,
    // on the UI thread. A channel without a handler answers MethodResult::noHandler().
    virtual void invoke(const QString& channel, MethodCall call, std::function<void(MethodResult)> done);

    QCoro::Task<MethodResult> invoke(QString channel, MethodCall call);

private:
    mutable QMutex _mutex;
    QHash<QString, MethodHandler> _handlers;
};

} // namespace quilra
