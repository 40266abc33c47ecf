/*
 * Reads typed values out of a JSON object by key. A missing key, a null value and a container that
 * is not an object all count as absent. `find` is the shared first step. Each typed reader gives
 * the caller's fallback or `nullopt` when `find` returns nullptr, and otherwise checks the JSON
 * type and throws JsonTypeError naming the key, the expected type and the type it found. `number`
 * and `text` are the fallback forms of the optional readers.
 */
#include "domain/json_read.h"

namespace quilra {

// The message uses the library's type name. For example, a text stored under "fontScale" gives:
// JSON value of "fontScale" is string, expected a number.
JsonTypeError::JsonTypeError(std::string_view key, std::string_view expected, const Json& found)
    : std::runtime_error("JSON value of \"" + std::string(key) + "\" is " + found.type_name() + ", expected " +
                         std::string(expected))
{
}

namespace json_read {

const Json* find(const Json& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    // A stored null is treated exactly like a missing key, so it reads as the caller's default
    // rather than as a type error.
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<double> optionalNumber(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw JsonTypeError(key, "a number", *v);
    // Unsigned, signed and floating JSON numbers all convert here, so an integer such as 3 reads
    // as 3.0.
    return v->get<double>();
}

double number(const Json& obj, std::string_view key, double fallback)
{
    return optionalNumber(obj, key).value_or(fallback);
}

bool boolean(const Json& obj, std::string_view key, bool fallback)
{
    const Json* v = find(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        throw JsonTypeError(key, "a boolean", *v);
    return v->get<bool>();
}

std::optional<QString> optionalText(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw JsonTypeError(key, "a text", *v);
    // `get_ref` reads the stored string in place; the only copy made is the QString.
    return QString::fromStdString(v->get_ref<const std::string&>());
}

QString text(const Json& obj, std::string_view key, const QString& fallback)
{
    return optionalText(obj, key).value_or(fallback);
}

const Json* object(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    // A missing or null key returns nullptr without throwing; only a present value of another type
    // throws.
    if (v && !v->is_object())
        throw JsonTypeError(key, "an object", *v);
    return v;
}

const Json* array(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (v && !v->is_array())
        throw JsonTypeError(key, "an array", *v);
    return v;
}

} // namespace json_read
} // namespace quilra
