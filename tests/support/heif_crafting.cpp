/*
 * Patches bytes of a known phone HEIC in place. Boxes are found by searching for their four-letter
 * types rather than by parsing the box tree.
 */
#include "support/heif_crafting.h"

#include <gtest/gtest.h>

namespace quilra::test {

QByteArray withGridCanvas(QByteArray heic, quint16 width, quint16 height)
{
    // version, flags, rows - 1, columns - 1, width, height
    const qsizetype idat = heic.indexOf("idat");
    EXPECT_GT(idat, 0);
    const qsizetype size = idat + 8;
    // The search finds the box type, so the payload starts 4 bytes after it. Width and height
    // follow version, flags and the two grid counts as 16-bit big-endian values: 4032 gives 0x0F,
    // 0xC0.
    heic[size] = char(width >> 8);
    heic[size + 1] = char(width & 0xFF);
    heic[size + 2] = char(height >> 8);
    heic[size + 3] = char(height & 0xFF);
    return heic;
}

QByteArray withGridThumbnail(const QByteArray& heic, quint16 width, quint16 height)
{
    QByteArray out = withGridCanvas(heic, width, height);
    const qsizetype pitm = out.indexOf("pitm");
    const qsizetype cdsc = out.indexOf(QByteArray("cdsc\x00\x2c\x00\x01\x00\x2b", 10));
    const qsizetype firstTile = out.indexOf(QByteArray("infe\x02\x00\x00\x01\x00\x01", 10));
    // The second 'ispe' box is taken to be the grid's, which holds only for this fixture's box
    // order.
    const qsizetype gridSize = out.indexOf("ispe", out.indexOf("ispe") + 4);
    if (pitm < 0 || cdsc < 0 || firstTile < 0 || gridSize < 0) {
        ADD_FAILURE() << "not the layout of the phone HEIC";
        return {};
    }
    // The primary item id, a 16-bit field after version and flags, becomes 1, the first tile.
    out[pitm + 8] = 0;
    out[pitm + 9] = 1;
    out.replace(cdsc, 10, QByteArray("thmb\x00\x2b\x00\x01\x00\x01", 10));
    out[firstTile + 7] = 0; // not hidden
    out.replace(gridSize + 8, 8, QByteArray("\x00\x00\x02\x00\x00\x00\x02\x00", 8));
    return out;
}

} // namespace quilra::test
