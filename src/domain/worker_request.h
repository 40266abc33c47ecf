#pragma once

// Reading the request maps that the background workers receive: a key that is missing or
// holds the wrong kind of value fails the request.

#include "domain/json_read.h"
#include "platform/channel/value.h"

#include <QByteArray>

#include <optional>
#include <stdexcept>

namespace quilra {

class WorkerRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace worker_request {

QByteArray bytes(const ValueMap& request, const char* key);
// The JSON form of a string-keyed map under `key`.
Json map(const ValueMap& request, const char* key);
// An integer under `key`, or `fallback` when the key is missing or null.
std::int64_t integer(const ValueMap& request, const char* key, std::int64_t fallback);

} // namespace worker_request

// A channel value as JSON (maps need text keys; bytes have no JSON form and throw).
Json jsonFromValue(const Value& value);

} // namespace quilra
