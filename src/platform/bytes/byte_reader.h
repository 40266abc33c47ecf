#pragma once

// Bounds-checked reads of a byte buffer in either byte order. Offsets and lengths are
// 64-bit and checked without overflow: a read outside the buffer gives nothing, never
// undefined behaviour.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace quilra {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t* data, std::size_t size, bool little = true)
        : _data(data), _size(std::int64_t(size)), _little(little)
    {
    }
    explicit ByteReader(QByteArrayView bytes, bool little = true)
        : ByteReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()), little)
    {
    }

    std::int64_t size() const { return _size; }
    bool little() const { return _little; }
    const std::uint8_t* data() const { return _data; }
    ByteReader inOrder(bool little) const { return {_data, std::size_t(_size), little}; }

    // True when [offset, offset + length) lies inside the buffer.
    bool has(std::int64_t offset, std::int64_t length) const
    {
        return offset >= 0 && length >= 0 && offset <= _size && length <= _size - offset;
    }

    std::optional<std::uint8_t> u8(std::int64_t at) const
    {
        if (!has(at, 1))
            return std::nullopt;
        return _data[at];
    }
    std::optional<std::uint16_t> u16(std::int64_t at) const
    {
        if (!has(at, 2))
            return std::nullopt;
        const std::uint8_t* p = _data + at;
        return _little ? std::uint16_t(p[0] | (p[1] << 8)) : std::uint16_t((p[0] << 8) | p[1]);
    }
    std::optional<std::uint32_t> u32(std::int64_t at) const
    {
        if (!has(at, 4))
            return std::nullopt;
        const std::uint8_t* p = _data + at;
        const std::uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
        return _little ? (a | (b << 8) | (c << 16) | (d << 24)) : ((a << 24) | (b << 16) | (c << 8) | d);
    }
    // The `length` bytes at `at`, or nothing when any of them lies outside.
    std::optional<QByteArrayView> bytes(std::int64_t at, std::int64_t length) const
    {
        if (!has(at, length))
            return std::nullopt;
        return QByteArrayView(reinterpret_cast<const char*>(_data + at), qsizetype(length));
    }
    // True when the bytes at `at` are `text` (all of it inside the buffer).
    bool matches(std::int64_t at, std::string_view text) const
    {
        return has(at, std::int64_t(text.size())) && std::memcmp(_data + at, text.data(), text.size()) == 0;
    }

private:
    const std::uint8_t* _data = nullptr;
    std::int64_t _size = 0;
    bool _little = true;
};

} // namespace quilra
