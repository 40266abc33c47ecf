#pragma once

#include "platform/channel/value.h"

#include <QString>

namespace quilra {

struct MethodCall {
    QString method;
    Value arguments;
};

// The outcome of one channel call: exactly one of success, error, not-implemented,
// or (seen only by callers) no handler on the channel.
class MethodResult {
public:
    enum class Kind { Success, Error, NotImplemented, NoHandler };

    static MethodResult success(Value value = {});
    static MethodResult error(QString code, QString message = {}, Value details = {});
    static MethodResult notImplemented();
    static MethodResult noHandler();

    Kind kind() const { return _kind; }
    bool isSuccess() const { return _kind == Kind::Success; }
    const Value& value() const { return _value; }
    const QString& errorCode() const { return _code; }
    const QString& errorMessage() const { return _message; }
    const Value& errorDetails() const { return _details; }

    bool operator==(const MethodResult&) const = default;

private:
    Kind _kind = Kind::NotImplemented;
    Value _value;
    QString _code;
    QString _message;
    Value _details;
};

} // namespace quilra
