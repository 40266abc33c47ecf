#include "platform/image_cache/desktop_thumbnails.h"

#include "platform/fs/file_write.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quilra {
namespace {

QImage solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int modeOf(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void setMtime(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QRgb firstPixel(const PixelImage& image)
{
    const std::uint8_t* p = image.data();
    return qRgb(p[0], p[1], p[2]);
}

class DesktopThumbnailsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    DesktopThumbnails cache{dir.file(QStringLiteral("cache/thumbnails"))};
    QString photo = dir.write(QStringLiteral("shoot day/Bäume 1.jpg"), QByteArray("not really a photo"));
    ThumbnailSource source = *ThumbnailSource::of(photo);

    QStringList entries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }
};

TEST(DesktopThumbnailsNaming, FollowsTheStandard)
{
    // The standard's own example.
    EXPECT_EQ(DesktopThumbnails::fileName(QStringLiteral("file:///home/jens/photos/me.png")),
              QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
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
    const QHash<QString, QString> text = DesktopThumbnails::pngText(f.readAll());
    EXPECT_EQ(text.value(QStringLiteral("Thumb::URI")), QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded));
    EXPECT_EQ(text.value(QStringLiteral("Thumb::MTime")), QString::number(QFileInfo(photo).lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(text.value(QStringLiteral("Thumb::Size")), QStringLiteral("18"));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(cache.folder(ThumbnailSize::xlarge)), 0700);
    EXPECT_EQ(modeOf(cache.root()), 0700);
    EXPECT_EQ(entries(cache.folder(ThumbnailSize::xlarge)), QStringList{DesktopThumbnails::fileName(source.uri)});

    const std::optional<PixelImage> back = cache.read(ThumbnailSize::xlarge, source);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 512);
    EXPECT_EQ(back->height(), 341);
    EXPECT_EQ(firstPixel(*back), qRgb(10, 200, 30));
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
    ASSERT_TRUE(buffer.data().contains("zTXtThumb::URI"));
    dir.write(QStringLiteral("cache/thumbnails/large/") + DesktopThumbnails::fileName(source.uri), buffer.data());

    const std::optional<PixelImage> found = cache.read(ThumbnailSize::large, source);
    ASSERT_TRUE(found);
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
    setMtime(photo, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_FALSE(cache.hasFailure(*ThumbnailSource::of(photo)));
}

TEST_F(DesktopThumbnailsTest, ACacheThatCannotBeWrittenLeavesNothingBehind)
{
    // As on a read-only cache folder (CI runs as root, so the failure is injected).
    cache.setWriter([](const QString& folder, const QString&, const QByteArray&) {
        throw FileWriteError(QStringLiteral("write file"), folder, QStringLiteral("Read-only file system"));
    });
    EXPECT_FALSE(cache.write(ThumbnailSize::xlarge, source, solid(32, 32, qRgb(1, 1, 1))));
    EXPECT_FALSE(cache.writeFailure(source));
    EXPECT_FALSE(QFileInfo::exists(cache.root()));

    // The real writer, failing at the rename: no temporary file stays.
    makeFolder(cache.folder(ThumbnailSize::xlarge) + QLatin1Char('/') + DesktopThumbnails::fileName(source.uri));
    EXPECT_THROW(writeCacheFilePrivately(cache.folder(ThumbnailSize::xlarge), DesktopThumbnails::fileName(source.uri),
                                         QByteArray("png")),
                 FileWriteError);
    EXPECT_TRUE(entries(cache.folder(ThumbnailSize::xlarge)).isEmpty());
}

TEST_F(DesktopThumbnailsTest, ConcurrentWritersOfOneThumbnailLeaveOneWholeFile)
{
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([this, i] {
            for (int n = 0; n < 10; ++n)
                cache.write(ThumbnailSize::xlarge, source, solid(512, 341, qRgb(i * 30, n * 20, 7)));
        });
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(entries(cache.folder(ThumbnailSize::xlarge)), QStringList{DesktopThumbnails::fileName(source.uri)});
    const std::optional<PixelImage> back = cache.read(ThumbnailSize::xlarge, source);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 512);
    EXPECT_EQ(qBlue(firstPixel(*back)), 7);
}

} // namespace
} // namespace quilra
