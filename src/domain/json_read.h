#pragma once

// Typed reads of the stored JSON forms. A missing key or a null gives the caller's
// default; a value of the wrong JSON type throws JsonTypeError, which fails the whole
// record's read (the settings store then falls back to the default record).

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace quilra {

using Json = nlohmann::ordered_json;

class JsonTypeError : public std::runtime_error {
public:
    JsonTypeError(std::string_view key, std::string_view expected, const Json& found);
};

namespace json_read {

// The value under `key`, or nullptr when `obj` is not an object, the key is missing or null.
const Json* find(const Json& obj, std::string_view key);

// Any JSON number as a double (integers widen; a boolean is not a number).
double number(const Json& obj, std::string_view key, double fallback);
std::optional<double> optionalNumber(const Json& obj, std::string_view key);
bool boolean(const Json& obj, std::string_view key, bool fallback);
QString text(const Json& obj, std::string_view key, const QString& fallback);
std::optional<QString> optionalText(const Json& obj, std::string_view key);
// The object under `key`, or nullptr when missing or null; throws for a non-object.
const Json* object(const Json& obj, std::string_view key);
// The array under `key`, or nullptr when missing or null; throws for a non-array.
const Json* array(const Json& obj, std::string_view key);

} // namespace json_read

// A QString as a JSON text.
inline Json toJsonText(const QString& s)
{
    return Json(s.toStdString());
}

} // namespace quilra
