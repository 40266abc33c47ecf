/*
 * Each test wraps the buffer in a ByteReader and compares fixed signature bytes at fixed offsets;
 * matches fails when the buffer is too short, so a truncated header never counts.
 */
#include "platform/bytes/format_sniff.h"

#include "platform/bytes/byte_reader.h"

namespace quilra::sniff {

using namespace std::string_view_literals;

bool isJpeg(QByteArrayView bytes)
{
    return ByteReader(bytes).matches(0, "\xFF\xD8\xFF"sv);
}

bool isPng(QByteArrayView bytes)
{
    return ByteReader(bytes).matches(0, "\x89PNG\r\n\x1a\n"sv);
}

bool isGif(QByteArrayView bytes)
{
    const ByteReader r(bytes);
    return r.matches(0, "GIF87a"sv) || r.matches(0, "GIF89a"sv);
}

bool isWebp(QByteArrayView bytes)
{
    const ByteReader r(bytes);
    // The RIFF length at offsets 4 to 7 is not checked, only the two tags.
    return r.matches(0, "RIFF"sv) && r.matches(8, "WEBP"sv);
}

bool isIsoMedia(QByteArrayView bytes)
{
    return ByteReader(bytes).matches(4, "ftyp"sv);
}

bool isTiff(QByteArrayView bytes)
{
    const ByteReader r(bytes);
    // The sv literals keep the embedded zero bytes, which a plain char pointer would cut short.
    return r.matches(0, "II*\0"sv) || r.matches(0, "MM\0*"sv);
}

bool isTiffVariant(QByteArrayView bytes)
{
    const ByteReader r(bytes);
    return isTiff(bytes) || r.matches(0, "IIRO"sv) || r.matches(0, "IIRS"sv) || r.matches(0, "MMOR"sv)
        || r.matches(0, "IIU\0"sv);
}

bool beginsLikePng(QByteArrayView bytes)
{
    return ByteReader(bytes).matches(0, "\x89PNG"sv);
}

bool beginsLikeGif(QByteArrayView bytes)
{
    return ByteReader(bytes).matches(0, "GIF"sv);
}

} // namespace quilra::sniff
