/*
 * Checks each format sniffer against byte strings that are a whole signature, a prefix of one, or
 * a near miss. accepted turns the verdicts into a string of letters in a fixed order, so each case
 * states exactly which sniffers accept the bytes and which reject them. The beginsLike sniffers
 * accept a short enough start of a signature, while the others need the whole of it.
 */
#include "platform/bytes/format_sniff.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string_view>

using namespace quilra;
using namespace std::string_view_literals;

namespace {

struct Case {
    std::string_view bytes;
    const char* formats; // the sniffers that accept the bytes, by letter
};

// j JPEG, p PNG, g GIF, w WebP, i ISO media, t TIFF, v TIFF variant, P begins like PNG, G begins like GIF
QByteArray accepted(QByteArrayView b)
{
    // Letters are appended in a fixed order, so each case's expected string must follow that
    // order.
    QByteArray out;
    if (sniff::isJpeg(b)) out += 'j';
    if (sniff::isPng(b)) out += 'p';
    if (sniff::isGif(b)) out += 'g';
    if (sniff::isWebp(b)) out += 'w';
    if (sniff::isIsoMedia(b)) out += 'i';
    if (sniff::isTiff(b)) out += 't';
    if (sniff::isTiffVariant(b)) out += 'v';
    if (sniff::beginsLikePng(b)) out += 'P';
    if (sniff::beginsLikeGif(b)) out += 'G';
    return out;
}

} // namespace

TEST(FormatSniff, WholeSignaturesOnly)
{
    // In these cases a start marker alone is not JPEG, "\x89PN" and "GI" are too short even for
    // the beginsLike checks, and "GIF88a" begins like GIF without being one.
    const Case cases[] = {
        {""sv, ""},
        {"\xFF\xD8\xFF"sv, "j"},
        {"\xFF\xD8\xFF\xE1\x00\x10"sv, "j"},
        {"\xFF\xD8"sv, ""},
        {"\xFF\xD8\x00\xFF"sv, ""},
        {"\x89PNG\r\n\x1a\n"sv, "pP"},
        {"\x89PNG\r\n\x1a"sv, "P"},
        {"\x89PNG"sv, "P"},
        {"\x89PN"sv, ""},
        {"\x89PNG\r\n\x1a\r"sv, "P"},
        {"GIF87a"sv, "gG"},
        {"GIF89a\x01\x00"sv, "gG"},
        {"GIF8"sv, "G"},
        {"GIF88a"sv, "G"},
        {"GIF89"sv, "G"},
        {"GI"sv, ""},
        {"RIFF\0\0\0\0WEBP"sv, "w"},
        {"RIFF\0\0\0\0WEB"sv, ""},
        {"RIFF\0\0\0\0WAVE"sv, ""},
        {"\0\0\0\x18" "ftypheic"sv, "i"},
        {"\0\0\0\x18" "fty"sv, ""},
        {"II*\0"sv, "tv"},
        {"MM\0*"sv, "tv"},
        {"II\0*"sv, ""},
        {"II*"sv, ""},
        {"IIRO"sv, "v"},
        {"IIRS"sv, "v"},
        {"MMOR"sv, "v"},
        {"IIU\0"sv, "v"},
        {"IIU"sv, ""},
    };
    for (const Case& c : cases) {
        // The sv literals keep their embedded zero bytes, which a plain C string would cut short,
        // so the view takes its size from the string_view.
        const QByteArrayView bytes(c.bytes.data(), qsizetype(c.bytes.size()));
        // Bytes are printed as hex on failure, since many cases are not printable.
        EXPECT_EQ(accepted(bytes), QByteArray(c.formats)) << QByteArray(c.bytes.data(), qsizetype(c.bytes.size())).toHex().constData();
    }
}
