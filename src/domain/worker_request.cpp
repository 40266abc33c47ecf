/*
 * Reads required or optional entries from a worker's request map and converts channel values to
 * JSON. A missing or null required key, or a value of the wrong kind, throws WorkerRequestError
 * with the key in the message. `jsonFromValue` recurses through lists and maps. It throws on byte
 * buffers at any depth and on map keys that are not text.
 */
#include "domain/worker_request.h"

#include <string>

namespace quilra {

namespace {

const Value& required(const ValueMap& request, const char* key)
{
    // A null value counts as missing, just as in the JSON readers.
    const Value* v = request.find(QString::fromLatin1(key));
    if (!v || v->isNull())
        throw WorkerRequestError(std::string("Request lacks \"") + key + "\"");
    return *v;
}

// Marked noreturn so that callers need no return after calling it.
[[noreturn]] void wrongKind(const char* key, const char* expected)
{
    throw WorkerRequestError(std::string("Request value \"") + key + "\" is not " + expected);
}

} // namespace

namespace worker_request {

QByteArray bytes(const ValueMap& request, const char* key)
{
    const Value& v = required(request, key);
    if (!v.isBytes())
        wrongKind(key, "a byte buffer");
    return v.toBytes();
}

Json map(const ValueMap& request, const char* key)
{
    const Value& v = required(request, key);
    if (!v.isMap())
        wrongKind(key, "a map");
    return jsonFromValue(v);
}

std::int64_t integer(const ValueMap& request, const char* key, std::int64_t fallback)
{
    const Value* v = request.find(QString::fromLatin1(key));
    if (!v || v->isNull())
        return fallback;
    // Only the Int kind is accepted. A Double holding a whole number still throws.
    if (!v->isInt())
        wrongKind(key, "an integer");
    return v->toInt();
}

} // namespace worker_request

Json jsonFromValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return nullptr;
    case Value::Kind::Bool:
        return value.toBool();
    case Value::Kind::Int:
        return value.toInt();
    case Value::Kind::Double:
        return value.toDouble();
    case Value::Kind::Text:
        return toJsonText(value.toText());
    case Value::Kind::Bytes:
        // The throw applies anywhere inside a list or map, so one nested buffer fails the whole
        // conversion.
        throw WorkerRequestError("A byte buffer has no JSON form");
    case Value::Kind::List: {
        Json list = Json::array();
        for (const Value& v : value.toList())
            list.push_back(jsonFromValue(v));
        return list;
    }
    case Value::Kind::Map: {
        Json obj = Json::object();
        for (const auto& [k, v] : value.toMap()) {
            if (!k.isText())
                throw WorkerRequestError("A map key is not a text");
            // With ordered_json, the keys keep the map's iteration order. A repeated key text
            // overwrites the earlier value.
            obj[k.toText().toStdString()] = jsonFromValue(v);
        }
        return obj;
    }
    }
    // Reached only for a kind outside the cases listed above.
    return nullptr;
}

} // namespace quilra
