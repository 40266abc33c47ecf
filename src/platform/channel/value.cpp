/*
 * Implements the ordered map as a vector of entries searched linearly, so lookups and inserts take
 * time in proportion to its size. Also implements Value's typed accessors, which read the variant
 * with get_if and give the kind's empty value on a mismatch.
 */
#include "platform/channel/value.h"

namespace quilra {

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    // Duplicate keys keep the first one's position and the last one's value:
    // {{"a",1},{"b",2},{"a",3}} gives a→3 then b→2.
    for (const auto& e : entries)
        insert(e.first, e.second);
}

void ValueMap::insert(Value key, Value value)
{
    for (auto& e : _entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    _entries.push_back({std::move(key), std::move(value)});
}

const Value* ValueMap::find(const Value& key) const
{
    for (const auto& e : _entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

const Value* ValueMap::find(const QString& key) const
{
    // Only text keys match here; an entry keyed by the integer 1 is not found by "1".
    for (const auto& e : _entries)
        if (e.first.isText() && e.first.toText() == key)
            return &e.second;
    return nullptr;
}

Value::Value(ValueMap v) : _data(detail::Boxed<ValueMap>(std::move(v))) {}

bool Value::toBool() const
{
    const bool* v = std::get_if<bool>(&_data);
    return v && *v;
}

std::int64_t Value::toInt() const
{
    const std::int64_t* v = std::get_if<std::int64_t>(&_data);
    return v ? *v : 0;
}

double Value::toDouble() const
{
    if (const double* d = std::get_if<double>(&_data))
        return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&_data))
        return static_cast<double>(*i);
    return 0.0;
}

QString Value::toText() const
{
    const QString* v = std::get_if<QString>(&_data);
    return v ? *v : QString();
}

QByteArray Value::toBytes() const
{
    const QByteArray* v = std::get_if<QByteArray>(&_data);
    return v ? *v : QByteArray();
}

const ValueList& Value::toList() const&
{
    // The static empty list lets a reference be returned on a kind mismatch, and it outlives every
    // caller.
    static const ValueList empty;
    const ValueList* v = std::get_if<ValueList>(&_data);
    return v ? *v : empty;
}

const ValueMap& Value::toMap() const&
{
    static const ValueMap empty;
    const auto* v = std::get_if<detail::Boxed<ValueMap>>(&_data);
    return v ? v->get() : empty;
}

ValueList Value::toList() &&
{
    ValueList* v = std::get_if<ValueList>(&_data);
    // Moving the list out leaves this value's own list in a moved-from state, which is acceptable
    // because it is an rvalue.
    return v ? std::move(*v) : ValueList();
}

ValueMap Value::toMap() &&
{
    auto* v = std::get_if<detail::Boxed<ValueMap>>(&_data);
    return v ? std::move(v->get()) : ValueMap();
}

Value Value::operator[](const QString& key) const
{
    const auto* m = std::get_if<detail::Boxed<ValueMap>>(&_data);
    if (!m)
        return {};
    const Value* v = m->get().find(key);
    return v ? *v : Value();
}

} // namespace quilra
