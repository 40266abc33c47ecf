/*
 * Named constructors for MethodResult: each sets the kind and only the fields that kind uses,
 * leaving the rest default so equality compares cleanly.
 */
#include "platform/channel/method_call.h"

namespace quilra {

MethodResult MethodResult::success(Value value)
{
    MethodResult r;
    r._kind = Kind::Success;
    r._value = std::move(value);
    return r;
}

MethodResult MethodResult::error(QString code, QString message, Value details)
{
    MethodResult r;
    r._kind = Kind::Error;
    r._code = std::move(code);
    r._message = std::move(message);
    r._details = std::move(details);
    return r;
}

MethodResult MethodResult::notImplemented()
{
    // A default-built result already has kind NotImplemented.
    return MethodResult();
}

MethodResult MethodResult::noHandler()
{
    MethodResult r;
    r._kind = Kind::NoHandler;
    return r;
}

} // namespace quilra
