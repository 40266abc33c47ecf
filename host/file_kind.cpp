#include "file_kind.h"

#include "platform/codec/heif_decode.h"

#include "platform/fs/file_read.h"

namespace quilra {

QByteArray fileSignature(const QString& path)
{
    if (!isRegularFile(path))
        return {};
    try {
        return readFilePrefix(path, 64);
    } catch (const FileError&) {
        return {};
    }
}

bool isPlainImage(const QByteArray& s)
{
    return s.startsWith("\xFF\xD8\xFF") || s.startsWith("\x89PNG\r\n\x1A\n") || s.startsWith("GIF8")
        || (s.startsWith("RIFF") && s.mid(8, 4) == "WEBP") || isHeifImage(s);
}

} // namespace quilra
