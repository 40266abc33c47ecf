#pragma once

// Bytes read by offset from a buffer or from a file fetched on demand, for the readers
// that must not need the whole file in memory.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace quilra {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t size() const = 0;
    // Copies `length` bytes from `offset` into `out`; false (nothing copied) unless the
    // whole range lies inside the source.
    virtual bool read(std::int64_t offset, std::int64_t length, char* out) = 0;

    bool contains(std::int64_t offset, std::int64_t length) const
    {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    // Up to `length` bytes from `offset`, fewer at the end, empty outside.
    QByteArray readUpTo(std::int64_t offset, std::int64_t length);
};

// A source over bytes someone else keeps alive.
class ViewByteSource final : public ByteSource {
public:
    explicit ViewByteSource(QByteArrayView bytes) : _bytes(bytes) {}
    std::int64_t size() const override { return _bytes.size(); }
    bool read(std::int64_t offset, std::int64_t length, char* out) override;

private:
    QByteArrayView _bytes;
};

} // namespace quilra
