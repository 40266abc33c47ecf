#pragma once

// A stand-in for the host's RAW decoding channel: installs its own messenger for
// PlatformRawDecode, records every call and answers as the test says.

#include "data/platform_raw_decode.h"
#include "platform/channel/messenger.h"
#include "support/override_scope.h"

#include <QString>

#include <functional>
#include <vector>

namespace quilra::test {

class FakeRawDecoder {
public:
    struct Call {
        QString method;
        QString path;
        int maxEdge = 0;
        bool fast = false;
        bool operator==(const Call&) const = default;
    };
    using Answer = std::function<MethodResult(const Call&)>;

    FakeRawDecoder() = default;
    FakeRawDecoder(const FakeRawDecoder&) = delete;
    FakeRawDecoder& operator=(const FakeRawDecoder&) = delete;

    // Installs a handler that records each call and answers with `answer`; an empty
    // function removes the handler (every call then meets "no handler").
    void answerWith(Answer answer)
    {
        const QString channel = QString::fromLatin1(PlatformRawDecode::channelName);
        if (!answer) {
            messenger.setHandler(channel, nullptr);
            return;
        }
        messenger.setHandler(channel, [this, answer](const MethodCall& c, Reply reply) {
            Call call{c.method, c.arguments[QStringLiteral("path")].toText(),
                      int(c.arguments[QStringLiteral("maxEdge")].toInt()), c.arguments[QStringLiteral("fast")].toBool()};
            calls.push_back(call);
            reply.answer(answer(call));
        });
    }

    Messenger messenger;
    std::vector<Call> calls;

private:
    OverrideScope<Messenger*> _installed{&PlatformRawDecode::setMessenger, &messenger};
};

} // namespace quilra::test
