/*
 * Checks the EXIF parser against real camera files under the fixtures folder, and skips the
 * checks, or fails them in CI, when that folder is unknown. The first test parses each listed file
 * whole and compares the printed value of one key with the expected text. A key the file lacks
 * compares as "<absent>". The second test parses every file in every subfolder through a
 * page-reading file source. It then bounds how many bytes a camera JPEG costs and requires that
 * enough files were found.
 */
#include "support/fixtures.h"

#include "platform/exif/exif_parser.h"
#include "platform/fs/file_read.h"
#include "support/environment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quilra;

namespace {

struct Expected {
    const char* file;
    const char* key;
    const char* printable; // as the reference reader prints it
};

// Keys that the EXIF reader and the shutter-count reader read, on real camera files.
const Expected expectations[] = {
    {"camera-jpeg/Canon_40D.jpg", "Image Model", "Canon EOS 40D"},
    {"camera-jpeg/Canon_40D.jpg", "EXIF FNumber", "71/10"},
    {"camera-jpeg/Canon_40D.jpg", "EXIF Flash", "Flash fired, compulsory flash mode"},
    {"camera-jpeg/Canon_40D.jpg", "MakerNote ImageNumber", "<absent>"},
    {"camera-jpeg/DSCN0010.jpg", "GPS GPSLatitude", "[43, 28, 1407/500]"},
    {"camera-jpeg/DSCN0010.jpg", "EXIF ExposureProgram", "Program Normal"},
    {"camera-jpeg/Fujifilm_FinePix_E500.jpg", "Image Model", "FinePix E500   "},
    {"camera-jpeg/Fujifilm_FinePix_E500.jpg", "MakerNote ExposureCount", "1"},
    {"camera-jpeg/Olympus_C8080WZ.jpg", "EXIF FNumber", "14/5"},
    {"camera-jpeg/Olympus_C8080WZ.jpg", "EXIF ISOSpeedRatings", "50"},
    {"metadata-only/Nikon.nef", "MakerNote TotalShutterReleases", "3619"},
    {"metadata-only/Nikon.nef", "EXIF ExposureTime", "1/20"},
    {"metadata-only/NikonD70.jpg", "MakerNote TotalShutterReleases", "526"},
    {"metadata-only/Panasonic.rw2", "EXIF FNumber", "4"},
    {"metadata-only/Panasonic.rw2", "EXIF ExposureProgram", "Aperture Priority"},
    {"metadata-only/CanonRaw.cr2", "Image Make", "Canon"},
    {"heif/IMG_5195.HEIC", "Image Model", "iPhone 11 Pro Max"},
};

// Reads the whole file into memory and parses it. A missing key becomes "<absent>", so absence
// itself can be an expected value, as for the Canon 40D's ImageNumber.
QString printable(const QString& path, const char* key)
{
    return ExifParser::parse(readWholeFile(path)).printable(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
}

} // namespace

TEST(ExifFixtures, TagMapsAgreeWithTheReferenceReader)
{
    if (test::fixturesDir().isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("fixtures are not available");
    for (const Expected& e : expectations) {
        const QString path = test::fixturePath(QString::fromLatin1(e.file));
        // A listed file that is not present is passed over rather than failed, so a partial
        // fixture set still checks the files it has.
        if (path.isEmpty())
            continue;
        EXPECT_EQ(printable(path, e.key), QString::fromUtf8(e.printable)) << e.file << " " << e.key;
    }
}

TEST(ExifFixtures, EveryFileParsesAndACameraJpegReadsAtMost128KiB)
{
    if (test::fixturesDir().isEmpty())
        QUILRA_SKIP_OR_FAIL_IN_CI("fixtures are not available");
    const QDir root(test::fixturesDir());
    int files = 0;
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir dir(root.filePath(folder));
        for (const QString& name : dir.entryList(QDir::Files)) {
            const QString path = dir.filePath(name);
            RandomAccessFile file(path, 512 * 1024);
            FileExifSource source(file, file.size());
            const ExifTagMap tags = ExifParser::parse(source);
            ++files;
            // The 128 KiB bound applies only to camera JPEGs that gave tags, so a JPEG with no
            // EXIF is not held to it.
            if (folder == QLatin1String("camera-jpeg") && !tags.isEmpty()) {
                EXPECT_LE(file.bytesRead(), 128 * 1024) << qPrintable(name);
            }
        }
    }
    // Guards against a wrong or near-empty fixture root letting the loop above pass without
    // checking anything.
    EXPECT_GT(files, 50);
}
