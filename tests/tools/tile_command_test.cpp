// quilra-inspect tile: the gallery's tiles from the command line.

#include "tool_run.h"

#include "platform/codec/qimage_bridge.h"
#include "platform/image_cache/desktop_thumbnails.h"
#include "support/environment.h"
#include "support/heic_builder.h"
#include "support/mpf_builder.h"
#include "support/qt_encode.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace quilra::test {
namespace {

// Gives file bytes of `image` in a Qt format such as "png" or "tiff", going through the project's
// pixel image form on the way.
QByteArray encoded(const QImage& image, const char* format)
{
    return encodeWithQt(fromQImage(image), format);
}

// A flat RGB32 image of one colour, so that a tile's pixels later show which picture it came from.
QImage filled(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The same flat image, in the PixelImage form that the HEIC encoder takes.
PixelImage filledPixels(QSize size, Qt::GlobalColor colour)
{
    return fromQImage(filled(size, colour));
}

// The tool's lines, by file name: where the tile came from and its milliseconds.
std::map<QString, std::pair<QString, int>> linesOf(const QByteArray& output)
{
    std::map<QString, std::pair<QString, int>> out;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Lines without exactly three tab-separated fields are skipped, such as the empty piece
        // after the last newline or any usage text.
        if (fields.size() != 3)
            continue;
        bool number = false;
        const int ms = fields[2].toInt(&number);
        // Keyed by bare file name, so the paths the tool prints match the table's names. A time
        // that is not a number becomes -1, which the check for ms >= 0 rejects. A later line for
        // the same name overwrites an earlier one.
        out[QFileInfo(QString::fromUtf8(fields[0])).fileName()] = {QString::fromUtf8(fields[1]), number ? ms : -1};
    }
    return out;
}

// Runs the tile command once over eight files, each expecting a different outcome. It then checks
// each reported source, the tile and thumbnail PNGs written under --out, and what the cache holds
// afterwards.
TEST(InspectTile, SaysWhereEachTileCameFromAndWritesWhatTheGalleryWould)
{
    TempDir dir;
    const QString cacheRoot = dir.file(QStringLiteral("cache"));
    const DesktopThumbnails cache(cacheRoot);
    const PixelImage heicThumbnail = filledPixels({960, 640}, Qt::blue);
    const QByteArray heic = encodeHeic(filledPixels({960, 640}, Qt::red), 480, &heicThumbnail, 90);
    // An empty result means libheif could not encode HEVC here, so the test cannot build its HEIC
    // files.
    if (heic.isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("an HEVC encoder for libheif");
    // A thumbnail too small for the tile stands in until the photo's own tile replaces it.
    const QByteArray smallThumbnailHeic = encodeHeic(filledPixels({960, 640}, Qt::red), 100, &heicThumbnail, 90);

    // Tile sizes keep the 3:2 shape of every photo in the table: 320 × 2 / 3 = 213.3, so 213.
    const struct {
        const char* name;
        QByteArray bytes; // none: the file is not there
        const char* source;
        QSize tile; // empty: none is written
        bool thumbnail;
    } files[] = {
        {"cached.jpg", solidJpeg(1500, 1000, 0xD02020), "cache", {320, 213}, false},
        {"camera.jpg",
         jpegWithMpfPreview(solidJpeg(1800, 1200, 0xD02020), solidJpeg(600, 400, 0x20C040)).bytes,
         "preview",
         {320, 213},
         true},
        {"scan.tif", encoded(filled({900, 600}, Qt::darkCyan), "tiff"), "preview", {320, 213}, true},
        // The tile from the HEIC's own thumbnail, x-large/ from the photo behind it.
        {"phone.heic", heic, "thumbnail", {320, 213}, true},
        {"small.heic", smallThumbnailHeic, "photo", {320, 213}, true},
        {"photo.png", encoded(filled({1200, 800}, Qt::darkGreen), "png"), "photo", {320, 213}, true},
        {"broken.jpg", QByteArray(4096, 'x'), "undecodable", {}, false},
        {"gone.png", {}, "unreadable", {}, false},
    };
    // Lines are later looked up by file name rather than by position, so the check does not depend
    // on the order of the output with three jobs.
    QStringList arguments = {QStringLiteral("tile"),  QStringLiteral("--cache"),       cacheRoot,
                             QStringLiteral("--out"), dir.file(QStringLiteral("out")), QStringLiteral("--jobs"),
                             QStringLiteral("3")};
    for (const auto& f : files) {
        const QString name = QString::fromLatin1(f.name);
        // When `bytes` is empty only the path is formed, so "gone.png" does not exist when the
        // tool runs.
        const QString path = f.bytes.isEmpty() ? dir.file(name) : dir.write(name, f.bytes);
        arguments << path;
    }
    // A thumbnail another program left, the file's as it is now.
    const QString cached = dir.file(QStringLiteral("cached.jpg"));
    // Written after the photo, so the ThumbnailSource taken from the file on disk matches what the
    // tool sees and it reports "cache".
    ASSERT_TRUE(cache.write(ThumbnailSize::xlarge, *ThumbnailSource::of(cached), filled({512, 341}, Qt::yellow)));

    const ToolRun run = runTool("quilra-inspect", arguments, dir);
    ASSERT_TRUE(run.finished) << "the tool did not end";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const auto lines = linesOf(run.output);
    // Map size counts distinct names: one line per file, none missing and none extra.
    EXPECT_EQ(lines.size(), std::size(files)) << run.output.toStdString();
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString name = QString::fromLatin1(f.name);
        const auto line = lines.find(name);
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(line->second.first, QString::fromLatin1(f.source));
        EXPECT_GE(line->second.second, 0);
        const QString out = dir.file(QStringLiteral("out/") + name);
        const QImage tile(out + QStringLiteral(".tile.png"));
        // A null image compares as an empty QSize, so rows expecting no tile pass only when no PNG
        // was written.
        EXPECT_EQ(tile.isNull() ? QSize() : tile.size(), f.tile);
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral(".thumb.png")), f.thumbnail);
        // What the gallery stores for next time, under the cache it was given.
        const std::optional<ThumbnailSource> source = ThumbnailSource::of(dir.file(name));
        // Every row that writes a thumbnail must also leave an xlarge entry in the cache given by
        // --cache.
        if (f.thumbnail) {
            ASSERT_TRUE(source);
            EXPECT_TRUE(cache.read(ThumbnailSize::xlarge, *source));
        }
        // An undecodable file must be recorded in the cache as a failure.
        if (QLatin1String(f.source) == QLatin1String("undecodable")) {
            ASSERT_TRUE(source);
            EXPECT_TRUE(cache.hasFailure(*source));
        }
    }
    // The tile the cache gave is that thumbnail's.
    EXPECT_EQ(QImage(dir.file(QStringLiteral("out/cached.jpg.tile.png"))).pixelColor(160, 100), QColor(Qt::yellow));
    // The HEICs' tiles: the thumbnail that covers the tile, and the photo that replaced one too small.
    EXPECT_LT(QImage(dir.file(QStringLiteral("out/phone.heic.tile.png"))).pixelColor(160, 100).red(), 64);
    // The phone tile has little red, so it came from the blue thumbnail. The small.heic tile is
    // strongly red, so it came from the red photo behind its 100-pixel thumbnail.
    EXPECT_GT(QImage(dir.file(QStringLiteral("out/small.heic.tile.png"))).pixelColor(160, 100).red(), 192);
}

// Every argument list here is unusable. The tool must exit with status 2 and print its usage
// without a result line for the photo.
TEST(InspectTile, AWrongArgumentEndsWithUsage)
{
    TempDir dir;
    const QString photo = dir.write(QStringLiteral("a.png"), encoded(filled({64, 64}, Qt::red), "png"));
    const QString file = dir.write(QStringLiteral("file"), "x");
    // The rejected lists: no files; --jobs 0, 65 and a word; --cache with no value; --size 2; and
    // --out under a plain file, where no folder can be made.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--jobs"), QStringLiteral("0"), photo},
        {QStringLiteral("--jobs"), QStringLiteral("65"), photo},
        {QStringLiteral("--jobs"), QStringLiteral("two"), photo},
        {photo, QStringLiteral("--cache")},
        {QStringLiteral("--size"), QStringLiteral("2"), photo},
        {QStringLiteral("--out"), file + QStringLiteral("/out"), photo}, // a folder that cannot be made
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runTool("quilra-inspect", QStringList{QStringLiteral("tile")} + arguments, dir);
        ASSERT_TRUE(run.finished) << "the tool did not end";
        EXPECT_EQ(run.exitCode, 2) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("usage: quilra-inspect tile")) << run.output.toStdString();
        // A result line starts with the path followed by a tab, so its absence shows that no tile
        // was attempted.
        EXPECT_FALSE(run.output.contains(photo.toUtf8() + '\t')) << run.output.toStdString();
    }
}

} // namespace
} // namespace quilra::test
