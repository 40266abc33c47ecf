#pragma once

#include "platform/channel/method_call.h"

#include <functional>
#include <memory>

namespace quilra {

// The answer side of one channel call. Copies share one state; the first answer wins and
// later ones are ignored. Answers may come from any thread and are delivered on the UI
// thread. When the last copy goes away unanswered, the call is answered with an error.
class Reply {
public:
    using Deliver = std::function<void(MethodResult)>;

    explicit Reply(Deliver deliver);

    void success(Value value = {}) const;
    void error(QString code, QString message = {}, Value details = {}) const;
    void notImplemented() const;
    void answer(MethodResult result) const;

    bool answered() const;

    static constexpr const char* droppedCode = "reply_dropped";
    static constexpr const char* handlerErrorCode = "handler_error";

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace quilra
