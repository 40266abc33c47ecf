/*
 * Tests DesktopThumbnails, a PNG thumbnail cache with large/, x-large/ and fail/ folders under a
 * root. Each file is named by the MD5 of the source's file URI and keyed by Thumb::URI and
 * Thumb::MTime texts. The fixture roots a cache in a temporary folder, writes a photo whose path
 * has a space and a non-ASCII letter, and takes its keys from ThumbnailSource::of. Tests either
 * write through the cache or plant crafted PNGs under the expected name. They then check that read
 * and hasFailure accept only a matching, bounded thumbnail in folders private to the user.
 * setWriter and setDecoder swap in a failing writer or a counting decoder.
 */
#include "platform/image_cache/desktop_thumbnails.h"

#include "platform/fs/file_write.h"
#include "platform/image_cache/thumbnail_png.h"
#include "support/crafted_files.h"
#include "support/environment.h"
#include "support/peak_memory.h"
#include "support/png_builder.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <climits>
#include <ctime>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace quilra {
namespace {

// RGB32 carries no alpha, so every pixel is opaque.
QImage solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Keeps the permission bits plus setuid, setgid and sticky (07777), or returns -1 when stat fails;
// stat follows links.
int modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Changing the modification time makes the photo's current key differ from the Thumb::MTime stored
// earlier.
void setMtime(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Takes the first three bytes of the pixel data as red, green and blue.
QRgb firstPixel(const PixelImage& image)
{
    const std::uint8_t* p = image.data();
    return qRgb(p[0], p[1], p[2]);
}

class DesktopThumbnailsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Members initialise in declaration order, so the temporary folder exists before the cache and
    // the photo use it.
    DesktopThumbnails cache{dir.file(QStringLiteral("cache/thumbnails"))};
    QString photo = dir.write(QStringLiteral("shoot day/Bäume 1.jpg"), QByteArray("not really a photo"));
    // The photo was written on the line before, so of() has a value to dereference.
    ThumbnailSource source = *ThumbnailSource::of(photo);

    QStringList entries(const QString& folder) const
    {
        // Includes hidden files, so a leftover dot-named staging file would be counted; folders
        // are not listed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST(DesktopThumbnailsNaming, FollowsTheStandard)
{
    // The standard's own example.
    EXPECT_EQ(DesktopThumbnails::fileName(QStringLiteral("file:///home/jens/photos/me.png")),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // The space becomes %20 and ä becomes its two UTF-8 bytes, %C3%A4.
    EXPECT_EQ(DesktopThumbnails::fileUri(QStringLiteral("/home/jens/shoot day/Bäume 1.jpg")),
              QStringLiteral("file:///home/jens/shoot%20day/B%C3%A4ume%201.jpg"));
    DesktopThumbnails cache(QStringLiteral("/c/thumbnails"));
    EXPECT_EQ(cache.folder(ThumbnailSize::large), QStringLiteral("/c/thumbnails/large"));
    EXPECT_EQ(cache.folder(ThumbnailSize::xlarge), QStringLiteral("/c/thumbnails/x-large"));
    EXPECT_EQ(cache.failFolder(), QStringLiteral("/c/thumbnails/fail/quilra-zq-studio-1.0"));
}

TEST(DesktopThumbnailsNaming, TheRootIsTheCacheHomeOrTheHomesCache)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    // An absolute XDG_CACHE_HOME is used as given; a relative one is ignored in favour of
    // ~/.cache.
    EXPECT_EQ(DesktopThumbnails::desktopRoot(), QStringLiteral("/somewhere/cache/thumbnails"));
    qputenv("XDG_CACHE_HOME", "relative/is/ignored");
    EXPECT_EQ(DesktopThumbnails::desktopRoot(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    qputenv("XDG_CACHE_HOME", saved);
}

TEST_F(DesktopThumbnailsTest, AWrittenThumbnailCarriesTheKeysAndIsPrivate)
{
    ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, source, solid(512, 341, qRgb(10, 200, 30))));
    const QString file = cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/') + DesktopThumbnails::fileName(source.uri);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QHash<QString, QString> text = thumbnailTexts(f.readAll()).value();
    EXPECT_EQ(text.value(QStringLiteral("Thumb::URI")), QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded));
    EXPECT_EQ(text.value(QStringLiteral("Thumb::MTime")), QString::number(QFileInfo(photo).lastModified().toSecsSinceEpoch()));
    // 18 is the byte length of the photo's content, "not really a photo".
    EXPECT_EQ(text.value(QStringLiteral("Thumb::Size")), QStringLiteral("18"));
    // The thumbnail is private to the user (0600), as are x-large/ and the root (0700).
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(cache.folder(ThumbnailSize::xlarge)), 0700);
    EXPECT_EQ(modeOf(cache.root()), 0700);
    EXPECT_EQ(entries(cache.folder(ThumbnailSize::xlarge)), QStringList{DesktopThumbnails::fileName(source.uri)});

    const std::optional<PixelImage> back = cache.read(ThumbnailSize::xlarge, source);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 512);
    EXPECT_EQ(back->height(), 341);
    EXPECT_EQ(firstPixel(*back), qRgb(10, 200, 30));
    // A thumbnail stored in x-large/ is not served for the large size.
    EXPECT_FALSE(cache.read(ThumbnailSize::large, source));
}

TEST_F(DesktopThumbnailsTest, AThumbnailOfAnotherStateOfTheFileIsIgnored)
{
    ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, source, solid(64, 64, qRgb(1, 2, 3))));
    setMtime(photo, QDateTime::currentDateTime().addSecs(-3600));
    const ThumbnailSource touched = *ThumbnailSource::of(photo);
    EXPECT_FALSE(cache.read(ThumbnailSize::xlarge, touched));
    // Rewritten for the file as it is now, it is found again.
    ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, touched, solid(64, 64, qRgb(4, 5, 6))));
    ASSERT_TRUE(cache.read(ThumbnailSize::xlarge, touched));
    EXPECT_EQ(firstPixel(*cache.read(ThumbnailSize::xlarge, touched)), qRgb(4, 5, 6));
    // Another file's thumbnail under this name (an MD5 collision, a copied cache) is not it.
    ThumbnailSource other = touched;
    other.uri = QStringLiteral("file:///elsewhere.jpg");
    const QString file = cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/') + DesktopThumbnails::fileName(touched.uri);
    QFile::remove(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(DesktopThumbnails::encode(solid(8, 8, qRgb(9, 9, 9)), other));
    f.close();
    EXPECT_FALSE(cache.read(ThumbnailSize::xlarge, touched));
}

TEST_F(DesktopThumbnailsTest, AForeignThumbnailIsUsedAsItIs)
{
    // As another program writes one with Qt: long texts compressed (zTXt), no Thumb::Size,
    // a size of its own choosing.
    QImage foreign = solid(256, 170, qRgb(200, 100, 50));
    foreign.setText(QStringLiteral("Thumb::URI"), source.uri);
    foreign.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
    foreign.setText(QStringLiteral("Software"), QStringLiteral("A file manager"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(foreign.save(&buffer, "png"));
    // Asserts that Qt really compressed the URI key, so the read is shown to handle zTXt and not
    // only tEXt.
    ASSERT_TRUE(buffer.data().contains("zTXtThumb::URI"));
    dir.write(QStringLiteral("cache/thumbnails/large/") + DesktopThumbnails::fileName(source.uri), buffer.data());

    const std::optional<PixelImage> found = cache.read(ThumbnailSize::large, source);
    ASSERT_TRUE(found);
    // 256 × 170 fits the large folder's bound, and the size is taken as written rather than
    // rescaled.
    EXPECT_EQ(found->width(), 256);
    EXPECT_EQ(firstPixel(*found), qRgb(200, 100, 50));
}

TEST_F(DesktopThumbnailsTest, AFailureIsRecordedUntilTheFileChanges)
{
    EXPECT_FALSE(cache.hasFailure(source));
    ASSERT_TRUE(cache.writeFailure(source));
    EXPECT_TRUE(cache.hasFailure(source));
    EXPECT_EQ(entries(cache.failFolder()), QStringList{DesktopThumbnails::fileName(source.uri)});
    EXPECT_EQ(modeOf(cache.root() + QStringLiteral("/fail")), 0700);
    // A failure note holds for one modification time only; once the file changes, it no longer
    // counts.
    setMtime(photo, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_FALSE(cache.hasFailure(*ThumbnailSource::of(photo)));
}

TEST_F(DesktopThumbnailsTest, ACacheThatCannotBeWrittenLeavesNothingBehind)
{
    // As on a read-only cache folder (CI runs as root, so the failure is injected).
    cache.setWriter([](const QString& folder, const QString&, const QByteArray&) {
        throw FileWriteError(QStringLiteral("write file"), folder, QStringLiteral("Read-only file system"));
    });
    // A throwing writer makes write and writeFailure return false instead of propagating, and no
    // part of the root is created.
    EXPECT_FALSE(cache.write(ThumbnailSize::xlarge, source, solid(32, 32, qRgb(1, 1, 1))));
    EXPECT_FALSE(cache.writeFailure(source));
    EXPECT_FALSE(QFileInfo::exists(cache.root()));

    // The real writer, failing at the rename: no temporary file stays.
    makeFolder(cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/') + DesktopThumbnails::fileName(source.uri));
    EXPECT_THROW(writeCacheFilePrivately(cache.folder(ThumbnailSize::xlarge), DesktopThumbnails::fileName(source.uri),
                                         QByteArray("png")),
                 FileWriteError);
    // The blocking folder is not listed by entries, so an empty list means the temporary file was
    // removed as well.
    EXPECT_TRUE(entries(cache.folder(ThumbnailSize::xlarge)).isEmpty());
}

TEST_F(DesktopThumbnailsTest, ConcurrentWritersOfOneThumbnailLeaveOneWholeFile)
{
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        // Eight threads each write ten different images under one name, all with blue 7 in the
        // first pixel.
        writers.emplace_back([this, i] {
            for (int n = 0; n < 10; ++n)
                cache.write(ThumbnailSize::xlarge, source, solid(512, 341, qRgb(i * 30, n * 20, 7)));
        });
    }
    for (std::thread& t : writers)
        t.join();
    // One entry and a whole 512-wide image with blue 7 show that the survivor is one complete
    // write and that no staging file remains.
    EXPECT_EQ(entries(cache.folder(ThumbnailSize::xlarge)), QStringList{DesktopThumbnails::fileName(source.uri)});
    const std::optional<PixelImage> back = cache.read(ThumbnailSize::xlarge, source);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 512);
    EXPECT_EQ(qBlue(firstPixel(*back)), 7);
}

// What GLib itself names the file, for the file manager's thumbnails to be ours and ours its.
QString glibUri(const QString& path)
{
    // The returned string is owned by the caller and freed with g_free once it is copied.
    gchar* uri = g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, nullptr);
    const QString out = QString::fromUtf8(uri);
    g_free(uri);
    return out;
}

TEST(DesktopThumbnailsNaming, NamesFilesAsGlibDoes)
{
    const char* const names[] = {
        "plain.jpg",
        "shoot day/Bäume 1.jpg",
        "[2024] Trip/IMG_0001.JPG",
        "a;b;c.jpg",
        "100% #1?.jpg",
        "a&b=c+d,e'f(g)!$*@~:.jpg",
        "日本語 写真.heic",
        "tab\tand\nnewline.png",
        "back\\slash\"quote\"<>{}|^`.jpg",
        ".hidden/..dots...jpg",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral("/home/user/Pictures/") + QString::fromUtf8(name);
        const QString expected = glibUri(path);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(DesktopThumbnails::fileUri(path), expected);
        // The URI must match GLib's byte for byte, because the cache file name is the MD5 of its
        // UTF-8 bytes, and a single differing escape changes the name.
        EXPECT_EQ(DesktopThumbnails::fileName(DesktopThumbnails::fileUri(path)),
                  QString::fromLatin1(QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Md5).toHex())
                      + QStringLiteral(".png"));
    }
    // Brackets and semicolons are escaped where a URL need not escape them.
    EXPECT_EQ(DesktopThumbnails::fileUri(QStringLiteral("/p/[2024] a;b.jpg")),
              QStringLiteral("file:///p/%5B2024%5D%20a%3Bb.jpg"));
}

// A picture whose pixels all differ a little, as a photo's do.
QImage photoLike(int width, int height, QImage::Format format, int alpha = 255)
{
    // Each channel is masked to 0–255, and the given alpha applies to every pixel.
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) & 255, (y * 5 + x / 3) & 255, (x * y / 64) & 255, alpha));
    }
    return image;
}

struct PngFacts {
    // Stays -1 when no IHDR chunk is met.
    int colourType = -1;
    qsizetype idatBytes = 0;
};

PngFacts factsOf(const QByteArray& png)
{
    PngFacts facts;
    // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 + length.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
        const qsizetype length = qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3];
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR")
            facts.colourType = p[8 + 9];
        else if (type == "IDAT")
            facts.idatBytes += length;
        at += 12 + length;
    }
    return facts;
}

// The pixels of a PNG as libpng's simplified reader gives them, as RGBA.
std::vector<png_byte> libpngRgba(const QByteArray& bytes, QSize& size)
{
    // Returns an empty vector when libpng rejects the bytes; size is set only on success.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), std::size_t(bytes.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    size = QSize(int(image.width), int(image.height));
    return pixels;
}

TEST_F(DesktopThumbnailsTest, ThumbnailsAreDeflatedAndRgbUnlessTransparent)
{
    struct Case {
        const char* name;
        QImage image;
        int colourType;
    };
    const Case cases[] = {
        {"an opaque picture", photoLike(512, 341, QImage::Format_RGB32), PNG_COLOR_TYPE_RGB},
        {"an opaque picture in an alpha format", photoLike(512, 341, QImage::Format_ARGB32_Premultiplied), PNG_COLOR_TYPE_RGB},
        {"a translucent picture", photoLike(300, 200, QImage::Format_ARGB32, 128), PNG_COLOR_TYPE_RGB_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = DesktopThumbnails::encode(c.image, source);
        const PngFacts facts = factsOf(png);
        EXPECT_EQ(facts.colourType, c.colourType);
        const qsizetype raw = qsizetype(c.image.width()) * c.image.height() * (c.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4);
        // Less than half of the raw bytes shows the data is deflated. For 512 × 341 RGB the raw
        // size is 523,776, so IDAT must stay under 261,888.
        EXPECT_LT(facts.idatBytes, raw / 2);
        EXPECT_EQ(thumbnailTexts(png)->value(QStringLiteral("Software")),
                  QStringLiteral("Quilra ZQ Studio 2"));

        const QImage expected = c.image.convertToFormat(QImage::Format_RGBA8888);
        const QImage byQt = QImage::fromData(png, "png").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(byQt.size(), expected.size());
        QSize size;
        const std::vector<png_byte> byLibpng = libpngRgba(png, size);
        ASSERT_EQ(size, expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            const qsizetype rowBytes = qsizetype(expected.width()) * 4;
            ASSERT_EQ(QByteArrayView(byQt.constScanLine(y), rowBytes), QByteArrayView(expected.constScanLine(y), rowBytes));
            // Both Qt and libpng must decode every row to exactly the source pixels, so nothing is
            // lost for either kind of reader.
            ASSERT_EQ(QByteArrayView(byLibpng.data() + y * rowBytes, rowBytes),
                      QByteArrayView(expected.constScanLine(y), rowBytes));
        }
    }
}

QByteArray keyedPng(const ThumbnailSource& source, QSize size, const QByteArray& software)
{
    std::vector<std::pair<QByteArray, QByteArray>> texts = {
        {"Thumb::URI", source.uri.toLatin1()},
        {"Thumb::MTime", QByteArray::number(qlonglong(source.mtime))},
    };
    // A null array leaves the Software text out, while an empty but non-null one would still write
    // it.
    if (!software.isNull())
        texts.emplace_back("Software", software);
    return test::buildSolidPng(size.width(), size.height(), 0x406080, texts);
}

TEST_F(DesktopThumbnailsTest, AThumbnailLargerThanItsFolderIsNeverDecoded)
{
    struct Case {
        ThumbnailSize folder;
        QSize size;
        bool used;
    };
    const Case cases[] = {
        {ThumbnailSize::large, {256, 171}, true},   {ThumbnailSize::large, {257, 100}, false},
        {ThumbnailSize::large, {100, 257}, false},  {ThumbnailSize::xlarge, {512, 512}, true},
        {ThumbnailSize::xlarge, {513, 300}, false}, {ThumbnailSize::xlarge, {300, 513}, false},
    };
    for (const Case& c : cases) {
        // The bound is 256 on either edge in large/ and 512 in x-large/; one pixel over on either
        // edge is refused.
        SCOPED_TRACE(QStringLiteral("%1 × %2 in %3").arg(c.size.width()).arg(c.size.height()).arg(int(c.folder)).toStdString());
        dir.write(QStringLiteral("cache/thumbnails/%1/%2").arg(c.folder == ThumbnailSize::large ? QStringLiteral("large") : QStringLiteral("x-large"),
                                                              DesktopThumbnails::fileName(source.uri)),
                  keyedPng(source, c.size, "A file manager"));
        const std::optional<PixelImage> found = cache.read(c.folder, source);
        EXPECT_EQ(found.has_value(), c.used);
        if (found)
            EXPECT_EQ(QSize(found->width(), found->height()), c.size);
    }

    // Valid keys on a picture of 144 megapixels (a few hundred kilobytes of PNG).
    const QByteArray huge = keyedPng(source, QSize(12000, 12000), "A file manager");
    // 2 << 20 is 2 MiB.
    ASSERT_LT(huge.size(), 2 << 20);
    dir.write(QStringLiteral("cache/thumbnails/x-large/") + DesktopThumbnails::fileName(source.uri), huge);
    int decodes = 0;
    cache.setDecoder([&decodes](const QByteArray& png, int maxEdge) {
        ++decodes;
        return DesktopThumbnails::decode(png, maxEdge);
    });
    const test::PeakMemory peak;
    EXPECT_FALSE(cache.read(ThumbnailSize::xlarge, source).has_value());
    // The counter stays zero, so the size was judged from the header before any decode.
    EXPECT_EQ(decodes, 0);
    // Peak memory is only checked where it can be measured; growth must stay under 32 MiB.
    if (peak.measurable())
        EXPECT_LT(peak.growth(), 32LL << 20);
}

TEST_F(DesktopThumbnailsTest, OurThumbnailsOfAnOlderVersionAreMadeAgain)
{
    struct Case {
        QByteArray software; // null: no Software text
        bool used;
    };
    const Case cases[] = {
        {"Quilra ZQ Studio 2", true}, {"Quilra ZQ Studio 3", true}, {"Quilra ZQ Studio", false},
        {"Quilra ZQ Studio 1", false}, {QByteArray(), true}, {"A file manager", true},
        {"Quilra ZQ Studio Helper", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.software.isNull() ? "none" : c.software.constData());
        dir.write(QStringLiteral("cache/thumbnails/x-large/") + DesktopThumbnails::fileName(source.uri),
                  keyedPng(source, QSize(64, 48), c.software));
        EXPECT_EQ(cache.read(ThumbnailSize::xlarge, source).has_value(), c.used);
    }
}

// The file's own keys as text chunks, for thumbnails crafted around them.
QByteArray keyChunks(const ThumbnailSource& source)
{
    return test::thumbnailKeyChunks(source.uri.toLatin1(), source.mtime, source.size);
}

TEST_F(DesktopThumbnailsTest, WhatAThumbnailHoldsIsBounded)
{
    // Each at the file's name with the file's keys. Reading one costs little whatever it
    // holds; one holding more than a thumbnail does is not the file's thumbnail (and is made
    // again), in fail/ as in x-large/.
    const QByteArray swollen = test::zlibCompressed(QByteArray(4'000'000, 'a'));
    ASSERT_LT(swollen.size(), 5000);
    const QByteArray keys = keyChunks(source);
    const auto notes = [&](int count) {
        return test::repeatedChunks(
            count, [&](int i) { return test::compressedTextChunk("Note " + QByteArray::number(i), swollen); });
    };
    const QByteArray tinyTexts = test::repeatedChunks(
        100'000, [](int i) { return test::textChunk("c" + QByteArray::number(i), "xy"); });
    const QByteArray manyChunks = test::repeatedChunks(5000, [](int) { return test::pngChunk("prIv", {}); });
    // The height is three quarters of the edge and at least 1, so edge 1 gives the 1 × 1 picture
    // of a failure note. zerosPastRows appends that many bytes of image data after the last row.
    const auto png = [](const QByteArray& chunks, qint64 zerosPastRows = 0, int edge = 64) {
        return test::craftedRgbPng(edge, std::max(1, edge * 3 / 4), 0x336699, chunks, zerosPastRows);
    };
    struct Case {
        const char* name;
        bool fail; // in fail/, else in x-large/
        QByteArray png;
        bool valid;
    };
    const Case cases[] = {
        {"a thumbnail", false, png(keys), true},
        {"a key that is read, inflating past its bound", false,
         png(keys + test::compressedTextChunk("Software", swollen)), false},
        {"texts of other keys inflating past the bound", false, png(keys + notes(20)), true},
        {"as many texts as thumbnails may have", false, png(keys + notes(61)), true},
        {"more texts than thumbnails have", false, png(keys + notes(62)), false},
        {"hundreds of texts inflating past the bound", false, png(keys + notes(200)), false},
        {"a hundred thousand tiny texts", false, png(keys + tinyTexts), false},
        {"more chunks than a thumbnail has", false, png(keys + manyChunks), false},
        {"a few bytes of image data past the rows", false, png(keys, 100), false},
        {"gibibytes of image data past the rows", false, png(keys, 2LL << 30, 512), false},
        {"a failure note", true, png(keys, 0, 1), true},
        {"a failure note with a key inflating past its bound", true,
         png(keys + test::compressedTextChunk("Thumb::Size", swollen), 0, 1), false},
        {"a failure note with hundreds of texts inflating past the bound", true, png(keys + notes(200), 0, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.fail ? cache.failFolder() : cache.folder(ThumbnailSize::xlarge);
        // Each case starts from an empty root, so a file from the case before cannot be read.
        QDir(cache.root()).removeRecursively();
        writeCacheFilePrivately(folder, DesktopThumbnails::fileName(source.uri), c.png, cache.root());
        const test::PeakMemory peak;
        QElapsedTimer clock;
        clock.start();
        if (c.fail) {
            EXPECT_EQ(cache.hasFailure(source), c.valid);
        } else {
            const std::optional<PixelImage> found = cache.read(ThumbnailSize::xlarge, source);
            EXPECT_EQ(found.has_value(), c.valid);
            if (found)
                EXPECT_EQ(firstPixel(*found), qRgb(0x33, 0x66, 0x99));
        }
        // Hundreds of megabytes of texts, or seconds of inflating, were they read.
        EXPECT_LT(clock.elapsed(), 2000);
        if (peak.measurable())
            EXPECT_LT(peak.growth(), 24LL << 20);
    }
}

TEST_F(DesktopThumbnailsTest, TheThumbnailOfTheLongestPathIsRead)
{
    // A path as long as the system allows, every byte escaped in its URI (three times as long),
    // in a zTXt chunk as Qt writes long texts.
    QString path = dir.file(QString());
    // The path grows by 251-character segments until it reaches at least PATH_MAX - 300; with
    // PATH_MAX 4096 that is at least 3796 characters.
    while (path.size() < PATH_MAX - 300)
        path += QString(250, QLatin1Char('%')) + QLatin1Char('/');
    path += QStringLiteral("%%.jpg");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("photo");
    }
    const ThumbnailSource longest = *ThumbnailSource::of(path);
    // Every % escapes to %25, so the URI is about three times the path's length. The URI key's
    // bound must admit this, or the longest valid path would get no thumbnail.
    ASSERT_GT(longest.uri.size(), 3 * (PATH_MAX - 300));
    const QByteArray png = test::craftedRgbPng(
        64, 48, 0x336699,
        test::compressedTextChunk("Thumb::URI", test::zlibCompressed(longest.uri.toLatin1()))
            + test::textChunk("Thumb::MTime", QByteArray::number(qlonglong(longest.mtime))));
    writeCacheFilePrivately(cache.folder(ThumbnailSize::xlarge), DesktopThumbnails::fileName(longest.uri), png,
                            cache.root());
    EXPECT_TRUE(cache.read(ThumbnailSize::xlarge, longest).has_value());
}

void setAge(const QString& path, int seconds)
{
    const std::time_t when = std::time(nullptr) - seconds;
    // Sets access and modification times both to now minus the given seconds.
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST_F(DesktopThumbnailsTest, StagingFilesLeftByAKilledWriterAreSwept)
{
    const QString folder = cache.folder(ThumbnailSize::xlarge);
    const QString name = DesktopThumbnails::fileName(QStringLiteral("file:///other.jpg"));
    // Named as a staging file of this cache: a dot, the thumbnail's name and a six-character
    // suffix.
    const QString old = dir.write(QStringLiteral("cache/thumbnails/x-large/.") + name + QStringLiteral(".Ab3xYz"), "part");
    const QString fresh = dir.write(QStringLiteral("cache/thumbnails/x-large/.") + name + QStringLiteral(".Qw12Er"), "part");
    const QString notOurs = dir.write(QStringLiteral("cache/thumbnails/x-large/.notes.png.Ab3xYz"), "keep");
    const QString entry = dir.write(QStringLiteral("cache/thumbnails/x-large/") + name, "keep");
    // Only old, the stray file and the entry are aged two hours; fresh keeps its current time.
    setAge(old, 2 * 3600);
    setAge(notOurs, 2 * 3600);
    setAge(entry, 2 * 3600);
    ::chmod(QFile::encodeName(cache.root()).constData(), 0700);
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, source, solid(64, 64, qRgb(1, 2, 3))));
    // A write sweeps staging files older than an hour. The recent staging file, the old file whose
    // name is not a thumbnail's, and the thumbnail itself all stay.
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    EXPECT_TRUE(QFileInfo::exists(entry));
}

// Gives `path` to another user; false where only root may (CI runs as root).
bool giveAway(const QString& path)
{
    // Hands the path to uid and gid 65534, which needs root. Elsewhere the call fails and the case
    // is skipped, but in CI that counts as a failure.
    if (::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0)
        return true;
    if (test::runsInCi())
        ADD_FAILURE() << "cannot give " << path.toStdString() << " to another user";
    return false;
}

TEST_F(DesktopThumbnailsTest, OnlyPrivateFoldersOfTheUserAreReadOrWritten)
{
    struct Case {
        const char* name;
        QString folder; // changed before the read and the writes
        int mode;
        bool foreign;
        bool read;        // the thumbnail another program put into x-large/
        bool written;     // into x-large/
        bool failWritten; // into fail/, below the root
    };
    const QString home = dir.file(QStringLiteral("cache"));
    const QString root = cache.root();
    const QString xlarge = cache.folder(ThumbnailSize::xlarge);
    // A folder that the group or others may write, or that belongs to another user, is neither
    // read nor written. When only x-large/ is refused, fail/ under the root is still written.
    // Folders the user owns that others may only read are used.
    const Case cases[] = {
        {"an x-large folder anyone may write into", xlarge, 0777, false, false, false, true},
        {"a root the group may write into", root, 0770, false, false, false, false},
        {"a root of another user", root, 0700, true, false, false, false},
        {"an x-large folder of another user", xlarge, 0755, true, false, false, true},
        {"a cache home of another user anyone may write into", home, 0777, true, false, false, false},
        {"a cache home the group may write into", home, 0775, false, false, false, false},
        {"a readable x-large folder of the user's own", xlarge, 0755, false, true, true, true},
        {"a readable cache home of the user's own", home, 0755, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no cache, plants the foreign thumbnail, makes all three folders
        // 0700, and only then gives the case's folder its mode.
        QDir(home).removeRecursively();
        // A thumbnail another program put there.
        const QByteArray planted = keyedPng(source, QSize(64, 48), "A file manager");
        const QString entry = dir.write(
            QStringLiteral("cache/thumbnails/x-large/") + DesktopThumbnails::fileName(source.uri), planted);
        for (const QString& f : {home, root, xlarge})
            ::chmod(QFile::encodeName(f).constData(), 0700);
        ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), mode_t(c.mode)), 0);
        if (c.foreign && !giveAway(c.folder))
            continue;
        const std::optional<PixelImage> found = cache.read(ThumbnailSize::xlarge, source);
        EXPECT_EQ(found.has_value(), c.read);
        if (found)
            EXPECT_EQ(found->width(), 64);
        EXPECT_EQ(cache.write(ThumbnailSize::xlarge, source, solid(32, 32, qRgb(1, 1, 1))), c.written);
        // Either way exactly one file remains in x-large/: the write replaced the planted
        // thumbnail or left it.
        EXPECT_EQ(entries(xlarge).size(), 1);
        EXPECT_EQ(cache.writeFailure(source), c.failWritten);
        EXPECT_EQ(cache.hasFailure(source), c.failWritten);
        if (c.written) {
            // After a write, x-large/ is private again, even when it had been 0755.
            EXPECT_EQ(modeOf(xlarge), 0700);
            EXPECT_EQ(cache.read(ThumbnailSize::xlarge, source)->width(), 32);
        } else {
            EXPECT_EQ(modeOf(c.folder), c.mode);
            QFile left(entry);
            ASSERT_TRUE(left.open(QIODevice::ReadOnly));
            // A refused folder keeps its mode, and the planted thumbnail keeps its bytes.
            EXPECT_EQ(left.readAll(), planted);
        }
        // The cache's home is the user's to set, never changed.
        if (c.folder == home)
            EXPECT_EQ(modeOf(home), c.mode);
    }
}

TEST_F(DesktopThumbnailsTest, NothingIsMadeInACacheHomeOfAnotherUser)
{
    const QString home = dir.mkdir(QStringLiteral("cache"));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0777), 0);
    if (!giveAway(home))
        return;
    // In a world-writable cache home of another user, neither kind of write succeeds and not even
    // the root is created.
    EXPECT_FALSE(cache.write(ThumbnailSize::xlarge, source, solid(32, 32, qRgb(1, 1, 1))));
    EXPECT_FALSE(cache.writeFailure(source));
    EXPECT_FALSE(QFileInfo::exists(cache.root()));
}

TEST_F(DesktopThumbnailsTest, ACacheOfTheUsersOwnBehindALinkServesAsEver)
{
    // Moved to another disk: the cache home, or the thumbnails in it, is a link there.
    struct Case {
        const char* name;
        QString link;   // made a link to `target`
        QString target; // a private folder
    };
    const Case cases[] = {
        {"the thumbnails folder", dir.file(QStringLiteral("cache/thumbnails")), dir.file(QStringLiteral("disk/thumbs"))},
        {"the cache home", dir.file(QStringLiteral("cache")), dir.file(QStringLiteral("disk/cache"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* made : {"cache", "disk"})
            QDir(dir.file(QLatin1String(made))).removeRecursively();
        QDir().mkpath(c.target);
        QDir().mkpath(QFileInfo(c.link).path());
        ASSERT_EQ(::chmod(QFile::encodeName(c.target).constData(), 0700), 0);
        ASSERT_TRUE(QFile::link(c.target, c.link));
        // With the link in place, both kinds of write and both kinds of read work through it.
        ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, source, solid(40, 30, qRgb(9, 8, 7))));
        ASSERT_TRUE(cache.writeFailure(source));
        // The link is still a link after the writes.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        const std::optional<PixelImage> found = cache.read(ThumbnailSize::xlarge, source);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->width(), 40);
        EXPECT_TRUE(cache.hasFailure(source));
    }
}

} // namespace
} // namespace quilra
