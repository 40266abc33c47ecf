/*
 * Reads a file's first bytes and tells plain image formats apart from everything else, so that
 * callers can send camera RAW files to LibRaw alone.
 */
#include "file_kind.h"

#include "platform/bytes/format_sniff.h"
#include "platform/codec/heif_decode.h"
#include "platform/fs/file_read.h"

namespace quilra {

QByteArray fileSignature(const QString& path)
{
    // Paths that are not regular files and read errors both give an empty signature, which callers
    // take as "no file to decode".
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
    return sniff::isJpeg(s) || sniff::isPng(s) || sniff::isGif(s) || sniff::isWebp(s) || isHeifImage(s);
}

} // namespace quilra
