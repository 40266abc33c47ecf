#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace quilra {

class Value;
class ValueMap;

namespace detail {
// Holds a value of a type that is still incomplete where the holder is declared, with
// value semantics (copies are deep).
template<typename T>
class Boxed {
public:
    explicit Boxed(T value) : _p(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : _p(std::make_unique<T>(*other._p)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other)
    {
        if (this != &other)
            _p = std::make_unique<T>(*other._p);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed() = default;

    const T& get() const { return *_p; }
    T& get() { return *_p; }
    bool operator==(const Boxed& other) const { return *_p == *other._p; }

private:
    std::unique_ptr<T> _p;
};
} // namespace detail

using ValueList = std::vector<Value>;

// A value that crosses a method channel: null, bool, 64-bit integer, double, text,
// bytes, list or ordered map. Values are copied across; bytes share an implicitly
// shared buffer, which the receiver may treat as its own.
class Value {
public:
    enum class Kind { Null, Bool, Int, Double, Text, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : _data(v) {}
    Value(int v) : _data(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : _data(v) {}
    Value(double v) : _data(v) {}
    Value(const char* v) : _data(QString::fromUtf8(v)) {}
    Value(QString v) : _data(std::move(v)) {}
    Value(QByteArray v) : _data(std::move(v)) {}
    Value(ValueList v) : _data(std::move(v)) {}
    Value(ValueMap v);

    Kind kind() const { return static_cast<Kind>(_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Typed access; the wrong kind gives the kind's empty value.
    bool toBool() const;
    std::int64_t toInt() const;
    double toDouble() const; // ints widen to double
    QString toText() const;
    QByteArray toBytes() const;
    const ValueList& toList() const&;
    const ValueMap& toMap() const&;
    // On a temporary (such as the result of operator[]) these return a copy, never a
    // reference into the dying value.
    ValueList toList() &&;
    ValueMap toMap() &&;

    // Map lookup by text key; null when this is not a map or the key is absent.
    Value operator[](const QString& key) const;

    bool operator==(const Value& other) const { return _data == other._data; }

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, ValueList, detail::Boxed<ValueMap>> _data;
};

struct ValueMapEntry {
    Value first;
    Value second;
    bool operator==(const ValueMapEntry&) const = default;
};

// Ordered map: keys of any kind, kept in insertion order. Assigning an existing key
// replaces its value in place.
class ValueMap {
public:
    using Entry = ValueMapEntry;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    void insert(Value key, Value value);
    const Value* find(const Value& key) const;
    const Value* find(const QString& key) const;
    bool contains(const Value& key) const { return find(key) != nullptr; }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

    bool operator==(const ValueMap& other) const = default;

private:
    std::vector<Entry> _entries;
};

} // namespace quilra
