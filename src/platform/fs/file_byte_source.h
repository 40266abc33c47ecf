#pragma once

#include "platform/bytes/byte_source.h"
#include "platform/fs/file_read.h"

namespace quilra {

// A ByteSource over a file read on demand: the first `headBytes` are fetched in one read
// and kept (the header segments a parser walks one by one lie there), anything further
// is read when asked. Throws FileError like RandomAccessFile.
class FileByteSource final : public ByteSource {
public:
    static constexpr std::int64_t headBytes = 64 * 1024;

    explicit FileByteSource(const QString& path);
    std::int64_t size() const override { return _file.size(); }
    bool read(std::int64_t offset, std::int64_t length, char* out) override;
    std::int64_t bytesRead() const { return _file.bytesRead(); }

private:
    RandomAccessFile _file;
    QByteArray _head;
};

} // namespace quilra
