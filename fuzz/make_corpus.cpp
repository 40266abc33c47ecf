// Writes the seed corpus of every fuzz target: small files of each input kind the target
// reads, built with the test suite's TIFF builder, its colour files and fixtures and Qt's image
// writers.
//   build-fuzz/fuzz/quilra-fuzz-corpus fuzz/corpus

#include "data/watermark_store.h"
#include "domain/adjust_config.h"
#include "domain/crop_config.h"
#include "domain/overlay_config.h"
#include "domain/watermark_config.h"
#include "support/colour_files.h"
#include "support/colour_fixtures.h"
#include "support/crafted_files.h"
#include "support/tiff_builder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

using namespace quilra;
using namespace quilra::test;

namespace {

// Output folder from the command line; main must set it before the first write, and each file
// lands in a subfolder named for its fuzz target.
QString root;

// Creates the target folder as needed; a file that cannot be opened or fully written ends the
// program with status 1.
void write(const char* target, const char* name, const QByteArray& bytes)
{
    const QString dir = root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Channels are x*40, y*40, 128 and alpha 255-x*10, so pixel (2,1) is red 80, green 40, blue 128,
// alpha 235; the sizes used here keep every channel under 256. The result is empty when Qt has no
// writer for `format`.
QByteArray encoded(const char* format, int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, qRgba(x * 40, y * 40, 128, 255 - x * 10));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(img);
    return out;
}

// IFD0 carries the orientation under tag 274 and links to the EXIF and GPS IFDs through tags
// 0x8769 and 0x8825, so a parser must follow child offsets to reach every tag.
QByteArray exifWithOrientation(ByteOrder order, std::uint16_t orientation)
{
    TiffBuilder b(order);
    auto ifd0 = b.ifd();
    auto exif = b.ifd();
    auto gps = b.ifd();
    gps->ascii(1, "N").rationals(2, {{33, 1}, {52, 1}, {1044, 100}});
    exif->rationals(0x829A, {{1, 250}}).shorts(0x8827, {400}).ascii(0x9003, "2024:05:17 14:03:20");
    ifd0->ascii(0x010F, "Quilra").ascii(0x0110, "Q1").shorts(274, {orientation}).child(0x8769, exif).child(0x8825, gps);
    return b.build(ifd0);
}

// A PNG with an eXIf chunk after IHDR.
QByteArray pngWithExif(const QByteArray& tiff)
{
    const QByteArray png = encoded("png", 4, 3);
    // The 8-byte PNG signature plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) put
    // the new chunk at offset 33.
    const qsizetype afterIhdr = 8 + 25;
    QByteArray chunk = u32(std::uint32_t(tiff.size()), ByteOrder::big) + "eXIf" + tiff + QByteArray(4, '\0');
    return png.left(afterIhdr) + chunk + png.mid(afterIhdr);
}

// A WebP with an EXIF chunk after the image chunk (the RIFF length is rewritten).
QByteArray webpWithExif(const QByteArray& tiff)
{
    QByteArray webp = encoded("webp", 4, 3);
    QByteArray chunk = QByteArray("EXIF") + u32(std::uint32_t(tiff.size()), ByteOrder::little) + tiff;
    // RIFF chunks are padded to an even length, and the pad byte is not counted in the chunk's
    // size field.
    if (tiff.size() & 1)
        chunk += '\0';
    webp += chunk;
    // The RIFF size at offset 4 counts everything after the 8-byte RIFF header, so it is the new
    // total minus 8.
    webp.replace(4, 4, u32(std::uint32_t(webp.size() - 8), ByteOrder::little));
    return webp;
}

// Two child IFDs under tag 330 each hold a JPEG of a different size (16x12 and 24x16) through a
// different pair of tags, so one file offers the preview search two candidates.
QByteArray rawWithPreviews(ByteOrder order)
{
    TiffBuilder b(order);
    auto ifd0 = b.ifd();
    auto sub = b.ifd();
    auto strips = b.ifd();
    sub->blob(513, 514, makeJpeg(16, 12));
    strips->shorts(259, {7}).blob(273, 279, makeJpeg(24, 16));
    ifd0->longs(254, {1}).ascii(0x010F, "Quilra").children(330, {sub, strips});
    return b.build(ifd0);
}

QByteArray olympusNote(std::uint32_t count, ByteOrder o)
{
    // A one-entry IFD: the entry count, then tag 0x0938 of type long with count 1 and `count`
    // stored inline, then a zero next-IFD offset.
    QByteArray ifd = u16(1, o) + u16(0x0938, o) + u16(tLong, o) + u32(1, o) + u32(count, o) + u32(0, o);
    return QByteArray("OLYMPUS\0", 8) + (o == ByteOrder::little ? "II" : "MM") + u16(3, o) + ifd;
}

QByteArray olympusTiff(ByteOrder order)
{
    TiffBuilder b(order);
    auto exif = b.ifd();
    // The offset argument is ignored; the note is written in the file's byte order with 12345 as
    // its value.
    exif->makerNote([](std::uint32_t, ByteOrder o) { return olympusNote(12345, o); });
    auto ifd0 = b.ifd();
    ifd0->ascii(0x010F, "OLYMPUS CORPORATION").ascii(0x0110, "E-M1").child(0x8769, exif);
    return b.build(ifd0);
}

QByteArray json(const Json& value)
{
    return QByteArray::fromStdString(value.dump(1));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);

    const QByteArray jpeg = makeJpeg(16, 12);
    // Orientations 6 and 8 in opposite byte orders give the parsers both byte orders and two
    // values other than 1.
    const QByteArray exifLe = exifWithOrientation(ByteOrder::little, 6);
    const QByteArray exifBe = exifWithOrientation(ByteOrder::big, 8);
    const QByteArray jpegLe = jpegWithExif(jpeg, exifLe);
    const QByteArray jpegBe = jpegWithExif(jpeg, exifBe);

    write("exif", "jpeg-le.jpg", jpegLe);
    write("exif", "jpeg-be.jpg", jpegBe);
    write("exif", "tiff.tif", exifLe);
    write("exif", "png-exif.png", pngWithExif(exifBe));
    write("exif", "webp-exif.webp", webpWithExif(exifLe));
    write("exif", "olympus.tif", olympusTiff(ByteOrder::little));

    write("orientation", "jpeg.jpg", jpegLe);
    write("orientation", "jpeg-be.jpg", jpegBe);
    write("orientation", "png.png", pngWithExif(exifLe));
    write("orientation", "webp.webp", webpWithExif(exifBe));
    write("orientation", "tiff.tif", exifBe);
    write("orientation", "raw.tif", rawWithPreviews(ByteOrder::little));
    // Bytes 8 and 9, just past the 8-byte TIFF header, become "CR", giving the TIFF probe a
    // variant that differs only there.
    write("orientation", "cr2.tif", rawWithPreviews(ByteOrder::little).replace(8, 2, "CR"));

    write("raw_preview", "raw-le.tif", rawWithPreviews(ByteOrder::little));
    write("raw_preview", "raw-be.tif", rawWithPreviews(ByteOrder::big));
    write("raw_preview", "jpeg.jpg", jpeg);
    // The byte-order mark and magic number become "IIRO", so the preview search meets a header
    // other than the standard TIFF one.
    write("raw_preview", "orf-like.orf", rawWithPreviews(ByteOrder::little).replace(0, 4, "IIRO"));

    write("shutter_count", "olympus-le.tif", olympusTiff(ByteOrder::little));
    write("shutter_count", "olympus-be.tif", olympusTiff(ByteOrder::big));
    write("shutter_count", "olympus.jpg", jpegWithExif(jpeg, olympusTiff(ByteOrder::little)));
    // A bare maker note with no TIFF or JPEG around it, aimed at the byte scan; the signature
    // appears twice because the note builder writes it too.
    write("shutter_count", "scan.bin", QByteArray("OLYMPUS\0", 8) + olympusNote(777, ByteOrder::big));

    write("decode", "tiny.jpg", jpeg);
    write("decode", "oriented.jpg", jpegLe);
    write("decode", "tiny.png", encoded("png", 5, 4));
    write("decode", "oriented.png", pngWithExif(exifLe));
    // When Qt cannot write GIF, encoded() returns empty and a fixed 43-byte GIF is used instead.
    write("decode", "tiny.gif", encoded("gif", 5, 4).isEmpty()
                                     ? QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00"
                                                  "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43)
                                     : encoded("gif", 5, 4));
    write("decode", "tiny.webp", encoded("webp", 5, 4));
    // Embedded colour: a profile in one and in two chunks, a PNG's iCCP, the EXIF Adobe RGB option.
    const QByteArray p3 = displayP3Profile();
    write("decode", "p3.jpg", withJpegIcc(jpeg, p3));
    write("decode", "p3-chunks.jpg", withJpegIcc(jpeg, p3, 2));
    write("decode", "p3.png", withPngIcc(encoded("png", 5, 4), p3));
    {
        // The option is split over two IFDs, a value in the EXIF IFD and a text in the interop IFD
        // it links to, so reading it means following both links from IFD0.
        TiffBuilder b;
        auto ifd0 = b.ifd();
        auto exif = b.ifd();
        auto interop = b.ifd();
        interop->ascii(0x0001, "R03");
        exif->shorts(0xA001, {65535}).child(0xA005, interop);
        ifd0->child(0x8769, exif);
        write("decode", "adobe-option.jpg", jpegWithExif(jpeg, b.build(ifd0)));
    }

    write("png", "tiny.png", encoded("png", 5, 4));
    write("png", "oriented.png", pngWithExif(exifLe));
    {
        CraftedPng interlaced;
        interlaced.width = 9;
        interlaced.height = 7;
        interlaced.grey = interlaced.interlaced = true;
        // The largest value, at (8,6), is 8*30+6 = 246, so every grey level fits in one byte.
        interlaced.colour = [](int x, int y) { return unsigned(x * 30 + y); };
        interlaced.zerosPastRows = 4096;
        for (const char* target : {"png", "decode"}) {
            write(target, "past-rows.png", craftedRgbPng(16, 12, 0x336699, {}, 1 << 16));
            write(target, "past-rows-interlaced.png", craftedPng(interlaced));
        }
    }
    // Plain and compressed text chunks, one holding 2000 bytes, give the thumbnail text reader
    // both chunk kinds and a long value.
    write("png", "thumbnail-texts.png",
          craftedRgbPng(8, 6, 0x102030,
                        textChunk("Thumb::URI", "file:///home/u/a%20b.jpg")
                            + compressedTextChunk("Thumb::MTime", zlibCompressed("1700000000"))
                            + compressedTextChunk("Comment", zlibCompressed(QByteArray(2000, 'c')))
                            + textChunk("Software", "Quilra ZQ Studio 2")));
    write("decode", "tiny.tif", encoded("tiff", 5, 4));
    // CMYK TIFFs as libtiff lays them out: strips and tiles, contiguous and in planes, with alpha.
    {
        const PixelImage inks = cmykPicture(20, 18);
        // 18 rows at 4 rows per strip make five strips, the last holding only 2 rows.
        TiffPicture strips = cmykTiffPicture(inks, 0);
        strips.compression = 5;
        strips.rowsPerStrip = 4;
        write("decode", "cmyk-strips.tif", libtiffFile(strips));
        TiffPicture tiles = cmykTiffPicture(inks, 1);
        tiles.compression = 8;
        tiles.planar = true;
        // 16-pixel tiles over a 20x18 picture make 2x2 tiles per plane, with the right and bottom
        // tiles only partly covered.
        tiles.tileSize = 16;
        write("decode", "cmyk-planar-tiles-alpha.tif", libtiffFile(tiles));
    }
    // Grey with a profile of its own, and a profile's chunks out of order.
    write("decode", "grey-gamma.png",
          colourFile(StillFormat::png, PixelModel::grey, greyPicture(5, 4), greyProfile(1.8)));
    // The profile is cut into 3 chunks written in the order 3, 2, 1, so the reader has to order
    // them by sequence number before joining them.
    write("decode", "p3-chunks-reversed.jpg", withJpegIccChunks(jpeg, p3, 3, {3, 2, 1}));

    AdjustConfig adjust;
    // A non-default exposure, so one seed holds a value other than the defaults.
    adjust.exposure = 0.4;
    write("edit_record_json", "adjust-default.json", json(AdjustConfig().toJson()));
    write("edit_record_json", "adjust.json", json(adjust.toJson()));
    write("edit_record_json", "crop.json", json(CropConfig().toJson()));
    write("edit_record_json", "overlay.json", json(OverlayConfig().toJson()));
    write("edit_record_json", "watermark.json", json(WatermarkConfig().toJson()));

    Json entries = Json::array();
    for (int i = 0; i < 3; ++i) {
        WatermarkLibraryEntry e;
        e.id = QStringLiteral("wm-%1").arg(i);
        e.name = QStringLiteral("Logo %1").arg(i);
        e.fileName = QStringLiteral("logo-%1.png").arg(i);
        e.createdAtMs = 1700000000000 + i;
        entries.push_back(e.toJson());
    }
    Json index = Json::object();
    index["entries"] = entries;
    write("library_json", "library.json", json(index));
    write("library_json", "empty.json", "{\"entries\":[]}");
    // More entries than the store keeps, with the ones the reader drops among them.
    Json crowded = Json::array();
    // Eight more entries than WatermarkStore::maxEntries, so the seed reaches past the limit.
    for (int i = 0; i < WatermarkStore::maxEntries + 8; ++i) {
        WatermarkLibraryEntry e;
        e.id = QStringLiteral("c%1").arg(i);
        e.fileName = QStringLiteral("c%1.png").arg(i);
        crowded.push_back(e.toJson());
    }
    // Entries 1 to 5 each break one rule the index target checks: a file name used twice, the
    // index's own name, a name leaving the folder, a name starting with a dot, and an empty id.
    crowded[1]["fileName"] = "c0.png";
    crowded[2]["fileName"] = "library.json";
    crowded[3]["fileName"] = "../c3.png";
    crowded[4]["fileName"] = ".c4.png";
    crowded[5]["id"] = "";
    Json crowdedIndex = Json::object();
    crowdedIndex["entries"] = crowded;
    write("library_json", "crowded.json", json(crowdedIndex));
    return 0;
}
