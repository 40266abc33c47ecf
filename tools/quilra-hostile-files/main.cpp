// quilra-hostile-files: writes small files that cost readers dearly (huge declared sizes,
// oversized chunks, image data running on past its rows, hundreds of JPEG scans, strange
// settings files, cached thumbnails that swell when read) into a folder, for timing the
// decoders and the thumbnail cache under /usr/bin/time -v with quilra-decode-probe.

#include "platform/codec/pixel_image.h"
#include "platform/image_cache/desktop_thumbnails.h"
#include "support/crafted_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <png.h>
#include <sys/stat.h>

using namespace quilra;
using namespace quilra::test;

namespace {

// Truncate replaces any earlier file. A failed open or a short write prints to stderr and returns
// false. Success prints the path and byte count to stdout.
bool save(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\t%lld bytes\n", qPrintable(path), static_cast<long long>(bytes.size()));
    return true;
}

// 572 bytes whose text chunk claims 1.85 GB.
QByteArray textChunkPng()
{
    // Width and height are 16 each as big-endian 32-bit values, followed by five header bytes.
    // That makes the 13 bytes declared for IHDR.
    const QByteArray ihdr = bigEndian32(16) + bigEndian32(16) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray text = QByteArray("Comment\0", 8) + QByteArray(500, 'x');
    const QByteArray idat = QByteArray::fromHex("789c030000000001");
    // The third argument of pngChunk is the declared length. IHDR, IDAT and IEND declare their
    // real sizes, while tEXt declares 1,850,000,000 but carries only 508 bytes.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr, 13) + pngChunk("tEXt", text, 1'850'000'000u)
        + pngChunk("IDAT", idat, quint32(idat.size())) + pngChunk("IEND", {}, 0);
}

void appendToBytes(png_structp png, png_bytep data, size_t length)
{
    // This is libpng's write callback. The io pointer is the QByteArray passed to
    // png_set_write_fn, and each block libpng emits is appended to it.
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// A flat grey image of 14142 × 14142 pixels (200 megapixels) in about 200 KB.
QByteArray flatGreyPng(int edge)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error. The struct is freed and an empty array returned, which
    // save then writes as an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(edge), png_uint_32(edge), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row of edge bytes, all 128, is reused for every row. Memory stays at 14,142 bytes while
    // the image declares 14142 × 14142 pixels.
    std::vector<png_byte> row(std::size_t(edge), 128);
    for (int y = 0; y < edge; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 38 bytes: a GIF whose screen and only image are 14000 × 14000 pixels.
QByteArray hugeGif()
{
    QByteArray gif("GIF89a", 6);
    // Values are written low byte first, so 14000 (0x36B0) becomes the bytes 0xB0 and 0x36.
    const auto le16 = [](int v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        return QByteArray(b, 2);
    };
    gif += le16(14000) + le16(14000) + QByteArray("\x80\x00\x00", 3) + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    // The image descriptor places the only image at 0,0 with the same 14000 × 14000 size as the
    // screen.
    gif += QByteArray(",", 1) + le16(0) + le16(0) + le16(14000) + le16(14000) + QByteArray(1, '\0');
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

QByteArray patternJpeg(int width, int height)
{
    PixelImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each pixel gets x, y and x^y truncated to 8 bits, with 255 in the fourth byte, so
            // the pattern repeats every 256 pixels. For example, pixel (300, 5) gets 44, 5 and 41.
            std::uint8_t* p = image.pixel(x, y);
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x ^ y);
            p[3] = 255;
        }
    return progressiveJpeg(image);
}

// The file with its first scan repeated until it has `scans` of them.
QByteArray withScans(const QByteArray& jpeg, int scans)
{
    // The marker count n is the number of scans already in the file. The file must end with
    // `scans` scans, so scans − n + 1 is passed; with 10 markers and 704 wanted, that is 695.
    return withRepeatedFirstScan(jpeg, scans - int(jpeg.count("\xFF\xDA")) + 1);
}

// A phone HEIC whose grid canvas (in the grid item's 'idat') claims 20000 × 20000 pixels.
QByteArray withGridCanvas(QByteArray heic)
{
    // Without the box type the result is empty, and save writes an empty file.
    const qsizetype idat = heic.indexOf("idat");
    if (idat < 0)
        return {};
    // Each dimension is written as two big-endian bytes starting eight bytes past the type.
    // Writing in place leaves the file length unchanged; 20000 becomes 0x4E then 0x20.
    const qsizetype size = idat + 8;
    const int edge = 20000;
    heic[size] = char(edge >> 8);
    heic[size + 1] = char(edge & 0xFF);
    heic[size + 2] = char(edge >> 8);
    heic[size + 3] = char(edge & 0xFF);
    return heic;
}

// Cached thumbnails at a photo's names, each with the photo's keys, in `folder`/<case>/: the
// photo (photo.jpg) and the cache root (thumbnails/) that holds the hostile entry.
bool writeCacheCases(const QDir& folder, const QByteArray& photoJpeg)
{
    // 4,100,000 repeated bytes compress to a short stream. Every note chunk carries that stream,
    // so 200 notes inflate to about 820 MB and 100 to about 410 MB.
    const QByteArray swollen = zlibCompressed(QByteArray(4'100'000, 'a')); // about 4 KB
    const auto keysOf = [](const QString& photo) {
        // The optional is dereferenced without a check. It relies on the photo being saved before
        // keysOf is called, which the loop below does.
        const ThumbnailSource source = *ThumbnailSource::of(photo);
        return thumbnailKeyChunks(source.uri.toLatin1(), source.mtime, source.size);
    };
    const auto notes = [&](int count) {
        return repeatedChunks(
            count, [&](int i) { return compressedTextChunk("Thumb::Note::" + QByteArray::number(i), swollen); });
    };
    const auto tinyTexts = [](int count) {
        // Names are zero-padded to six digits, for example c000042, so all 750,000 chunks have
        // distinct names of equal length.
        return repeatedChunks(count,
                              [](int i) { return textChunk("c" + QByteArray::number(i).rightJustified(6, '0'), "xy"); });
    };
    struct Case {
        const char* name;
        const char* entryFolder; // below the cache root
        std::function<QByteArray(const QByteArray& keys)> png;
    };
    // Each case's name is its folder. entryFolder is the subfolder under thumbnails/, and png
    // builds the entry from the photo's key chunks. The idat-2gib case passes 2 GiB as a fifth
    // argument.
    const Case cases[] = {
        {"ztxt-200", "x-large",
         [&](const QByteArray& keys) { return craftedRgbPng(512, 384, 0x3366AA, keys + notes(200)); }},
        {"fail-ztxt-100", "fail/quilra-zq-studio-1.0",
         [&](const QByteArray& keys) { return craftedRgbPng(1, 1, 0, keys + notes(100)); }},
        {"text-750000", "x-large",
         [&](const QByteArray& keys) { return craftedRgbPng(512, 384, 0x3366AA, keys + tinyTexts(750'000)); }},
        {"idat-2gib", "x-large",
         [&](const QByteArray& keys) { return craftedRgbPng(512, 512, 0x3366AA, keys, 2LL << 30); }},
    };
    bool ok = true;
    for (const Case& c : cases) {
        const QString caseFolder = folder.filePath(QString::fromLatin1(c.name));
        QDir().mkpath(caseFolder);
        const QString photo = caseFolder + QStringLiteral("/photo.jpg");
        // save comes first in the expression so it still runs after an earlier failure. Written as
        // ok && save, it would be skipped.
        ok = save(photo, photoJpeg) && ok;
        const QString entries = caseFolder + QStringLiteral("/thumbnails/") + QString::fromLatin1(c.entryFolder);
        QDir().mkpath(entries);
        // This walks up from the entry folder, making each level owner-only (0700) until it
        // reaches the case folder. For the fail case it changes quilra-zq-studio-1.0, then fail,
        // then thumbnails.
        for (QString f = entries; f != caseFolder; f = QFileInfo(f).path())
            ::chmod(QFile::encodeName(f).constData(), 0700);
        // The entry file takes the name the cache derives from the photo's file URI, so a lookup
        // for photo.jpg lands on it.
        const QString name = DesktopThumbnails::fileName(DesktopThumbnails::fileUri(photo));
        ok = save(entries + QLatin1Char('/') + name, c.png(keysOf(photo))) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // No arguments, or a first argument starting with '-', prints usage. --help exits 0 and
    // anything else exits 2.
    if (args.isEmpty() || args[0].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: quilra-hostile-files OUTDIR [PHONE.HEIC]\n");
        return args.value(0) == QLatin1String("--help") ? 0 : 2;
    }
    const QDir out(args[0]);
    QDir().mkpath(out.path());
    bool ok = save(out.filePath(QStringLiteral("text-chunk.png")), textChunkPng());
    ok = save(out.filePath(QStringLiteral("grey-14142.png")), flatGreyPng(14142)) && ok;
    ok = save(out.filePath(QStringLiteral("screen-14000.gif")), hugeGif()) && ok;
    ok = save(out.filePath(QStringLiteral("scans-704.jpg")), withScans(patternJpeg(640, 480), 704)) && ok;
    // A second argument overrides the compiled-in fixture path.
    const QString heicPath = args.size() > 1 ? args[1]
                                             : QStringLiteral(QUILRA_SOURCE_DIR "/../shared/fixtures/heif/IMG_5195.HEIC");
    QFile heic(heicPath);
    // A missing HEIC leaves ok unchanged; only this case is skipped.
    if (heic.open(QIODevice::ReadOnly))
        ok = save(out.filePath(QStringLiteral("grid-20000.heic")), withGridCanvas(heic.readAll())) && ok;
    else
        std::fprintf(stderr, "no phone HEIC at %s: grid case skipped\n", qPrintable(heicPath));

    // 2LL << 30 is 2,147,483,648 and 14LL << 30 is 15,032,385,536. Both are passed with no extra
    // chunks, matching the 2gib and 14gib file names.
    ok = save(out.filePath(QStringLiteral("idat-past-rows-2gib.png")), craftedRgbPng(512, 512, 0x3366AA, {}, 2LL << 30))
        && ok;
    ok = save(out.filePath(QStringLiteral("idat-past-rows-14gib.png")), craftedRgbPng(512, 512, 0x3366AA, {}, 14LL << 30))
        && ok;
    ok = writeCacheCases(QDir(out.filePath(QStringLiteral("cache"))), patternJpeg(640, 480)) && ok;

    QDir().mkpath(out.filePath(QStringLiteral("fifo")));
    const QByteArray fifo = QFile::encodeName(out.filePath(QStringLiteral("fifo/settings.ini")));
    // mkfifo fails if the path already exists, so a file left from an earlier run is removed
    // first.
    QFile::remove(QString::fromLocal8Bit(fifo));
    // A reader that opens this FIFO blocks until a writer opens it, so a settings load pointed at
    // this folder waits.
    if (::mkfifo(fifo.constData(), 0600) == 0)
        std::printf("%s\tFIFO\n", fifo.constData());
    else
        ok = false;
    QDir().mkpath(out.filePath(QStringLiteral("big")));
    QByteArray big("[quilra_zq]\nopen_with_last_app=Huge\nfiller=");
    // 54 << 20 is 56,623,104 filler bytes after the one real key.
    big += QByteArray(54 << 20, 'x');
    ok = save(out.filePath(QStringLiteral("big/settings.ini")), big + "\n") && ok;
    // Any failed write or FIFO makes the exit status 1.
    return ok ? 0 : 1;
}
