#pragma once

// Enumerations stored by their value names and read back by exact name.

#include "domain/json_read.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quilra {

template<typename E>
struct EnumName {
    E value;
    const char* name;
};

template<typename E, std::size_t N>
QString enumName(const std::array<EnumName<E>, N>& names, E value)
{
    for (const EnumName<E>& n : names) {
        if (n.value == value)
            return QString::fromLatin1(n.name);
    }
    return {};
}

template<typename E, std::size_t N>
std::optional<E> enumFromName(const std::array<EnumName<E>, N>& names, const QString& name)
{
    for (const EnumName<E>& n : names) {
        if (name == QLatin1String(n.name))
            return n.value;
    }
    return std::nullopt;
}

// The value named by the text under `key`; `fallback` when the key is missing or null, holds
// no text, or names no value. Never throws.
template<typename E, std::size_t N>
E enumFromJson(const std::array<EnumName<E>, N>& names, const Json& obj, std::string_view key, E fallback)
{
    const Json* v = json_read::find(obj, key);
    if (!v || !v->is_string())
        return fallback;
    return enumFromName(names, QString::fromStdString(v->get_ref<const std::string&>())).value_or(fallback);
}

} // namespace quilra
