/*
 * Tests Exporter and ExportPaths against a temporary tree: where a JPEG export lands, how its file
 * name is made unique, and that a failed export leaves nothing behind. The fixture points the
 * standard folders at fixed paths under the temporary folder through an override, and write runs
 * writeJpeg to completion and returns the path written. Tests then list the folders directly, so
 * leftovers such as staged files or followed links would show in the listings.
 */
#include "data/exporter.h"

#include "data/qt_printers.h"
#include "platform/desktop/standard_dirs.h"
#include "platform/fs/file_publish.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quilra {
namespace {

using test::await;

// 25 bytes repeated 40 times, 1000 bytes in all, which the size-limit test relies on.
const QByteArray jpegBytes = QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg \xFF\xD9", 25).repeated(40);

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    // An unreadable path gives an empty array, so a missing file fails the content comparison
    // instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and system entries are listed too, so a hidden staging file left behind would appear.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override { useDirs(tmp.file(QStringLiteral("Documents")), tmp.file(QStringLiteral("Downloads"))); }

    void useDirs(const QString& documents, const QString& downloads)
    {
        // The old override is dropped before dirs is replaced, so the installed pointer never
        // refers to freed dirs.
        installedDirs.reset();
        dirs = std::make_unique<FixedStandardDirs>(tmp.file(QStringLiteral("support")), documents, downloads);
        installedDirs.emplace(&StandardDirs::setOverride, dirs.get());
    }

    QString album() const { return tmp.file(QStringLiteral("Downloads/Quilra ZQ Studio")); }

    QString write(const std::optional<QString>& destination, const QString& name, const std::optional<QString>& source)
    {
        return await(exporter.writeJpeg(destination, jpegBytes, name, source));
    }

    test::TempDir tmp;
    std::unique_ptr<FixedStandardDirs> dirs;
    // Declared after dirs, so at teardown the override is removed before the dirs it points to are
    // destroyed.
    std::optional<test::OverrideScope<const StandardDirs*>> installedDirs;
    Exporter exporter;
};

TEST_F(ExporterTest, RepeatedExportsTakeTheNextNumber)
{
    const QString source = tmp.write(QStringLiteral("photos/beach.NEF"), "raw");
    const QString photos = tmp.file(QStringLiteral("photos"));
    // With no destination the export goes beside the source, named from the source's base name
    // plus "_exif.jpg"; later exports add _2 and _3.
    EXPECT_EQ(write(std::nullopt, QStringLiteral("beach.NEF"), source), photos + QStringLiteral("/beach_exif.jpg"));
    EXPECT_EQ(write(std::nullopt, QStringLiteral("beach.NEF"), source), photos + QStringLiteral("/beach_exif_2.jpg"));
    EXPECT_EQ(write(std::nullopt, QStringLiteral("beach.NEF"), source), photos + QStringLiteral("/beach_exif_3.jpg"));
    EXPECT_EQ(contentOf(photos + QStringLiteral("/beach_exif_3.jpg")), jpegBytes);
    // The source file is left untouched.
    EXPECT_EQ(contentOf(source), QByteArray("raw"));
    // Nothing staged is left behind.
    EXPECT_EQ(entriesOf(photos),
              (QStringList{QStringLiteral("beach.NEF"), QStringLiteral("beach_exif.jpg"),
                           QStringLiteral("beach_exif_2.jpg"), QStringLiteral("beach_exif_3.jpg")}));
}

TEST_F(ExporterTest, UniquePathUsesTheLastComponentWithoutItsLastExtension)
{
    const QString d = tmp.mkdir(QStringLiteral("out"));
    EXPECT_EQ(Exporter::uniquePath(d, QStringLiteral("beach.NEF")), d + QStringLiteral("/beach_exif.jpg"));
    EXPECT_EQ(Exporter::uniquePath(d, QStringLiteral("trip.2024.jpeg")), d + QStringLiteral("/trip.2024_exif.jpg"));
    // Only the last component is used, so a name with parent references cannot leave the folder.
    EXPECT_EQ(Exporter::uniquePath(d, QStringLiteral("../../etc/noext")), d + QStringLiteral("/noext_exif.jpg"));
    // A trailing slash on the folder gives no double separator, and a leading dot is not taken as
    // an extension.
    EXPECT_EQ(Exporter::uniquePath(d + QStringLiteral("/"), QStringLiteral(".hidden")),
              d + QStringLiteral("/.hidden_exif.jpg"));
}

TEST_F(ExporterTest, AnyEntryTakesTheNameAndLinksAreNeverWrittenThrough)
{
    const QString out = tmp.mkdir(QStringLiteral("out"));
    const QString target = tmp.file(QStringLiteral("elsewhere/target.jpg"));
    // A dangling link takes the first candidate name: it points at a path whose folder does not
    // exist.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(out + QStringLiteral("/beach_exif.jpg")).constData()),
              0);
    tmp.mkdir(QStringLiteral("out/beach_exif_2.jpg"));

    // The link and the directory both count as taken, so _3 is the first free name.
    EXPECT_EQ(Exporter::uniquePath(out, QStringLiteral("beach.NEF")), out + QStringLiteral("/beach_exif_3.jpg"));
    EXPECT_EQ(write(out, QStringLiteral("beach.NEF"), std::nullopt), out + QStringLiteral("/beach_exif_3.jpg"));
    EXPECT_EQ(contentOf(out + QStringLiteral("/beach_exif_3.jpg")), jpegBytes);
    // The link was not written through: neither its target nor the target's folder was created.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("elsewhere"))));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/beach_exif_2.jpg")).isDir());
}

TEST_F(ExporterTest, AFailedWriteLeavesNothing)
{
    const QString out = tmp.mkdir(QStringLiteral("out"));
    // A file-size limit makes the write itself fail (root is not stopped by permissions).
    struct rlimit old = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that going over the limit makes the write fail with an error instead
    // of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // 100 bytes is below the 1000-byte payload, so the write cannot complete.
    limited.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    try {
        write(out, QStringLiteral("beach.NEF"), std::nullopt);
        ADD_FAILURE() << "the write should fail";
    } catch (const FileSystemError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(QStringLiteral("Cannot write"))) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The folder is empty afterwards: neither the final file nor a partial one remains.
    EXPECT_EQ(entriesOf(out), QStringList());
}

TEST_F(ExporterTest, AFolderThatCannotBeCreatedFailsTheExport)
{
    tmp.write(QStringLiteral("blocker"), "a file");
    // blocker is a file, so blocker/sub cannot be created as a folder.
    EXPECT_THROW(write(tmp.file(QStringLiteral("blocker/sub")), QStringLiteral("a.jpg"), std::nullopt), FileSystemError);
}

TEST_F(ExporterTest, DestinationResolution)
{
    const QString downloads = tmp.mkdir(QStringLiteral("Downloads"));
    const QString telegram = tmp.write(QStringLiteral("Downloads/Telegram Desktop/t.jpg"), "x");
    const QString inPhotos = tmp.write(QStringLiteral("Downloads/Photos/p.jpg"), "x");
    const QString chosen = tmp.mkdir(QStringLiteral("chosen"));
    struct Case {
        const char* what;
        std::optional<QString> destination;
        std::optional<QString> source;
        QString folder;
    };
    // A chosen ordinary folder is used as given, even one that does not exist yet; a transient
    // destination is replaced by the album; with no destination the source's folder is used unless
    // it is transient, and with no source either the album is used.
    const std::vector<Case> cases = {
        {"a chosen folder", chosen, inPhotos, chosen},
        {"a destination ending in DCIM", tmp.mkdir(QStringLiteral("card/DCIM")), inPhotos, album()},
        {"a destination with a Screenshots folder", tmp.mkdir(QStringLiteral("Pictures/Screenshots/2024")), inPhotos,
         album()},
        {"a source in a messenger download folder", std::nullopt, telegram, album()},
        {"a source in an ordinary folder inside Downloads", std::nullopt, inPhotos, downloads + QStringLiteral("/Photos")},
        {"an empty destination counts as none", QString(), inPhotos, downloads + QStringLiteral("/Photos")},
        {"no destination and no source path", std::nullopt, std::nullopt, album()},
        {"a destination that does not exist yet", tmp.file(QStringLiteral("new/a/b")), inPhotos,
         tmp.file(QStringLiteral("new/a/b"))},
    };
    for (const Case& c : cases) {
        const QString written = write(c.destination, QStringLiteral("pic.jpg"), c.source);
        EXPECT_EQ(QFileInfo(written).path(), c.folder) << c.what;
        EXPECT_EQ(contentOf(written), jpegBytes) << c.what;
    }
}

TEST_F(ExporterTest, DefaultFolderFallsBackToDocumentsAndThenToTheUserFolderItself)
{
    // The label is the album path inside Downloads, and asking for it does not create the folder.
    EXPECT_EQ(await(ExportPaths::defaultAlbumLabel()), album());
    EXPECT_FALSE(QFileInfo::exists(album()));

    // With no Downloads folder the album moves into Documents.
    useDirs(tmp.file(QStringLiteral("Documents")), QString());
    const QString inDocuments = tmp.file(QStringLiteral("Documents/Quilra ZQ Studio"));
    EXPECT_EQ(await(ExportPaths::defaultAlbumLabel()), inDocuments);
    EXPECT_EQ(QFileInfo(write(std::nullopt, QStringLiteral("a.jpg"), std::nullopt)).path(), inDocuments);

    // The default folder's name is held by a file: a photo without a usable folder goes
    // straight into Documents, but a transient destination cannot be redirected.
    useDirs(tmp.file(QStringLiteral("Documents")), tmp.mkdir(QStringLiteral("Downloads2")));
    // A file named like the album occupies its path, so the album folder cannot be made there.
    tmp.write(QStringLiteral("Downloads2/Quilra ZQ Studio"), "in the way");
    // An export without destination or source then lands in Downloads2 itself.
    EXPECT_EQ(QFileInfo(write(std::nullopt, QStringLiteral("b.jpg"), std::nullopt)).path(),
              tmp.file(QStringLiteral("Downloads2")));
    // A transient destination would need the album, so this export fails instead.
    EXPECT_THROW(write(tmp.mkdir(QStringLiteral("phone/DCIM")), QStringLiteral("c.jpg"), std::nullopt), FileSystemError);
}

TEST(ExportPathsTest, TransientGalleryFolders)
{
    struct Case {
        const char* path;
        bool transient;
    };
    // Matching ignores case and handles Windows separators; DCIM counts when it is the last
    // component or has a Camera folder below, but DCIM/100NIKON does not; WhatsApp and Telegram
    // alone do not count, only their Media or Desktop folders; an empty path is not transient.
    const std::vector<Case> cases = {
        {"/media/card/DCIM", true},
        {"/media/card/dcim/Camera/2024", true},
        {"/media/card/DCIM/100NIKON", false},
        {"/home/a/Pictures/Screenshots", true},
        {"/home/a/Pictures/screenshot-2024", true},
        {"C:\\Users\\a\\Pictures\\Screenshots", true},
        {"/home/a/WhatsApp/Media", true},
        {"/home/a/WhatsApp", false},
        {"/home/a/Downloads/Telegram Desktop", true},
        {"/home/a/Telegram", false},
        {"/home/a/Downloads/Photos", false},
        {"/home/a/Pictures", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportPaths::isTransientGalleryDir(QString::fromUtf8(c.path)), c.transient) << c.path;
}

} // namespace
} // namespace quilra
