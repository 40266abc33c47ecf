/*
 * Tests the loader that turns an image path into bytes to display, at full quality or as a
 * preview. JPEG files are returned as read, while missing paths, folders and pipes give nullopt;
 * RAW files are searched for an embedded JPEG within a byte bound that depends on the quality, and
 * otherwise, like TIFF files, are passed to the host object, which records each call with its
 * path, size and fast flag. Results are cached in the overridden support folder under names built
 * from a hex key, the modification time in milliseconds, the quality and a version. Disk syncs are
 * counted by defining fsync and fdatasync here, so tests can show that cache writes are not
 * flushed.
 */
#include "data/viewable_image_loader.h"

#include "platform/desktop/standard_dirs.h"
#include "platform/fs/file_read.h"
#include "support/await.h"
#include "support/fake_raw_decoder.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"
#include "support/override_scope.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>

#include <dlfcn.h>
#include <sys/stat.h>

// Every flush to disk of this test program is counted, whichever library asks for it.
namespace {
// Incremented by both wrappers below; atomic because any thread of the process may sync.
std::atomic<int> diskSyncs{0};
template<typename Fn>
Fn realCall(const char* name)
{
    // RTLD_NEXT finds the next definition of the symbol after this program in lookup order, so
    // each wrapper can forward to the C library's function.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
} // namespace

// Default visibility keeps the symbol exported so dynamic lookup can bind it ahead of the C
// library's definition.
extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
    ++diskSyncs;
    // Function-local static: dlsym runs once on the first call and later calls reuse the pointer.
    static const auto real = realCall<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd)
{
    ++diskSyncs;
    static const auto real = realCall<int (*)(int)>("fdatasync");
    return real(fd);
}

using namespace quilra;
using namespace quilra::test;

namespace {

using Call = FakeRawDecoder::Call;

// Builds a TIFF-structured file whose first directory carries an ASCII field and links a
// sub-directory holding the JPEG as a blob, a layout from which the loader can take an embedded
// preview.
QByteArray rawWithPreview(const QByteArray& jpeg)
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    auto sub = b.ifd();
    sub->blob(513, 514, jpeg);
    ifd0->ascii(271, "Maker").child(330, sub);
    return b.build(ifd0);
}

// Same outer structure with no sub-directory or blob, so neither quality finds an embedded JPEG
// and the host has to decode.
QByteArray rawWithoutPreview()
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->ascii(271, "Maker").shorts(256, {6000});
    return b.build(ifd0);
}

// The modification time is part of the cache key; an ASSERT failure here only returns from this
// void helper, and gtest still marks the test as failed.
void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Each test gets fresh temporary folders for photos and support data; the StandardDirs override
// makes the cache land in cacheDir(), and host records every decode request for inspection.
class ViewableImageLoaderTest : public ::testing::Test {
protected:
    QString cacheDir() const { return support.file(QStringLiteral("library/raw_preview")); }
    // File names only, sorted by name, so tests can compare whole lists and pick entries by
    // position.
    QStringList cacheFiles() const { return QDir(cacheDir()).entryList(QDir::Files, QDir::Name); }

    TempDir photos;
    TempDir support;
    FixedStandardDirs dirs{support.path(), {}, {}};
    test::OverrideScope<const StandardDirs*> installedDirs{&StandardDirs::setOverride, &dirs};
    FakeRawDecoder host;
};

// Blocks on the asynchronous load so results compare directly; exceptions from the load reach the
// test.
std::optional<QByteArray> loadFull(const QString& path)
{
    return await(ViewableImageLoader::load(path));
}

std::optional<QByteArray> loadPreview(const QString& path)
{
    return await(ViewableImageLoader::loadPreview(path));
}

} // namespace

TEST_F(ViewableImageLoaderTest, OtherFilesAreReadWholeAndNeverCached)
{
    // The host would answer if asked, so the empty call list at the end shows that none of these
    // paths consulted it.
    host.answerWith([](const Call&) { return MethodResult::success(QByteArray("PNG")); });
    const QByteArray jpeg = makeJpeg(40, 30);
    const QString jpegPath = photos.write(QStringLiteral("a.jpg"), jpeg);
    const QString missing = photos.file(QStringLiteral("missing.nef"));
    // The missing file, the folder and the pipe all carry a RAW extension yet give nullopt; a
    // blocking read of the pipe would fail the time bound below.
    const QString folder = photos.mkdir(QStringLiteral("folder.nef"));
    const QString fifo = photos.file(QStringLiteral("pipe.nef"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QElapsedTimer timer;
    timer.start();
    // Every case goes through both entry points.
    for (auto* load : {&loadFull, &loadPreview}) {
        EXPECT_EQ(load(jpegPath), jpeg);
        EXPECT_EQ(load(missing), std::nullopt);
        EXPECT_EQ(load(folder), std::nullopt);
        EXPECT_EQ(load(fifo), std::nullopt);
    }
    EXPECT_LT(timer.elapsed(), 5000);
    // Nothing is cached for these files at either quality.
    EXPECT_TRUE(cacheFiles().isEmpty());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ViewableImageLoaderTest, SourceReadErrorsReachTheCaller)
{
    // Sparse: larger than a whole-file read accepts, without taking the disk space.
    const QString huge = photos.write(QStringLiteral("huge.jpg"), {});
    // One byte past defaultWholeFileCap makes the whole-file read refuse, and both loads pass that
    // FileError on rather than returning nullopt.
    ASSERT_TRUE(QFile(huge).resize(defaultWholeFileCap + 1));
    EXPECT_THROW(loadFull(huge), FileError);
    EXPECT_THROW(loadPreview(huge), FileError);
}

TEST_F(ViewableImageLoaderTest, EmbeddedJpegIsCachedAndTheCacheServedFirst)
{
    const QByteArray jpeg = makeJpeg(64, 48);
    const QString raw = photos.write(QStringLiteral("DSC_0001.NEF"), rawWithPreview(jpeg));
    // These milliseconds appear verbatim in the cache file name, as the pattern below requires.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000123);
    setModified(raw, modified);

    // Counted around the first preview load, the one that writes the cache entry.
    const int syncsBefore = diskSyncs;
    EXPECT_EQ(loadPreview(raw), jpeg);
    ASSERT_EQ(cacheFiles().size(), 1) << "the entry alone, no temporary file beside it";
    EXPECT_EQ(diskSyncs, syncsBefore) << "cache entries are not forced to disk";
    // Entry name: hex key, modification time in ms, quality and format version, joined by
    // underscores.
    const QRegularExpression name(QStringLiteral("^[0-9a-f]+_1700000000123_preview_v4\\.bin$"));
    EXPECT_TRUE(name.match(cacheFiles().front()).hasMatch()) << cacheFiles().front().toStdString();

    // The RAW loses its preview but keeps its time: only the cache can still answer.
    photos.write(QStringLiteral("DSC_0001.NEF"), rawWithoutPreview());
    // Rewriting the file moves its time, so it is set back to keep the same cache key.
    setModified(raw, modified);
    EXPECT_EQ(loadPreview(raw), jpeg);
    // The cache answered before the file was searched, and the host was not asked even though the
    // RAW no longer has a preview.
    EXPECT_TRUE(host.calls.empty());

    // Full quality has its own entry, and nothing in the file to serve it now.
    EXPECT_EQ(loadFull(raw), std::nullopt);
    // The full-quality miss stored nothing, so the preview entry is still the only file.
    EXPECT_EQ(cacheFiles().size(), 1);
}

TEST_F(ViewableImageLoaderTest, HostDecodesRawWithoutPreviewAndTiffFiles)
{
    const QString raw = photos.write(QStringLiteral("a.orf"), rawWithoutPreview());
    const QString tiff = photos.write(QStringLiteral("scan.TIF"), rawWithoutPreview());

    // Host answers for every outcome: bytes for both flags, bytes only for the non-fast pass, an
    // empty reply, an error and not implemented; a null answer is the no-handler case in the table
    // below.
    const auto bytesAlways = [](const Call& c) { return MethodResult::success(QByteArray(c.fast ? "fast" : "slow")); };
    const auto bytesWhenSlow = [](const Call& c) { return MethodResult::success(c.fast ? QByteArray() : QByteArray("slow")); };
    const auto empty = [](const Call&) { return MethodResult::success(QByteArray()); };
    const auto failing = [](const Call&) {
        return MethodResult::error(QStringLiteral("decode_failed"), QStringLiteral("Could not demosaic RAW"));
    };
    const auto notImplemented = [](const Call&) { return MethodResult::notImplemented(); };

    // full and preview are the expected results; fullCalls lists the fast flag of each call a full
    // load makes, and previewCalled says whether a preview load makes its single fast call at 720.
    // Rows show full loads retrying non-fast only when the fast answer gives no bytes, and
    // previews never retrying.
    struct Case {
        const char* name;
        FakeRawDecoder::Answer answer;
        std::optional<QByteArray> full;
        std::vector<bool> fullCalls; // the `fast` flag of each call at 2560
        std::optional<QByteArray> preview;
        bool previewCalled;
    };
    const Case cases[] = {
        {"bytes", bytesAlways, QByteArray("fast"), {true}, QByteArray("fast"), true},
        {"bytes only when not fast", bytesWhenSlow, QByteArray("slow"), {true, false}, std::nullopt, true},
        {"empty reply", empty, std::nullopt, {true, false}, std::nullopt, true},
        {"error", failing, std::nullopt, {true, false}, std::nullopt, true},
        {"not implemented", notImplemented, std::nullopt, {true, false}, std::nullopt, true},
        {"no handler", nullptr, std::nullopt, {}, std::nullopt, false},
    };
    // The same table runs for a RAW without preview and for a TIFF, since both go to the host.
    for (const QString& path : {raw, tiff}) {
        for (const Case& c : cases) {
            // Wiped per case so an earlier case's entries cannot answer.
            QDir(cacheDir()).removeRecursively();
            host.answerWith(c.answer);
            const std::string what = c.name + std::string(" ") + path.section(QLatin1Char('/'), -1).toStdString();

            host.calls.clear();
            EXPECT_EQ(loadFull(path), c.full) << what;
            std::vector<Call> expected;
            for (bool fast : c.fullCalls)
                expected.push_back({QStringLiteral("decodeToPng"), path, 2560, fast});
            EXPECT_EQ(host.calls, expected) << what;

            host.calls.clear();
            EXPECT_EQ(loadPreview(path), c.preview) << what;
            expected.clear();
            if (c.previewCalled)
                expected.push_back({QStringLiteral("decodeToPng"), path, 720, true});
            EXPECT_EQ(host.calls, expected) << what;

            // What was served is cached and served again without the host.
            host.calls.clear();
            EXPECT_EQ(loadFull(path), c.full) << what;
            EXPECT_EQ(loadPreview(path), c.preview) << what;
            // Second round: served results come from the cache, misses repeat all their calls. For
            // "bytes only when not fast" the full result is cached (0 calls) but the preview gave
            // nullopt after one call, so 1 call again; for "no handler" nothing was called, so 0.
            const std::size_t again = (c.full ? 0 : c.fullCalls.size()) + (c.preview || !c.previewCalled ? 0 : 1);
            EXPECT_EQ(host.calls.size(), again) << what;
            // Only results with bytes become entries, at most one per quality.
            EXPECT_EQ(cacheFiles().size(), (c.full ? 1 : 0) + (c.preview ? 1 : 0)) << what;
        }
    }
}

TEST_F(ViewableImageLoaderTest, EmbeddedJpegIsSearchedOnlyWithinTheQualitysBound)
{
    // The preview starts 13 MiB into the file: inside the full bound, outside the preview's.
    const QByteArray jpeg = makeJpeg(64, 48);
    // 13 * 1024 * 1024 = 13,631,488 bytes. The same tag pair the blob helper uses is written here
    // as explicit long values: the offset and the JPEG's length.
    const std::uint32_t at = 13 * 1024 * 1024;
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->longs(513, {at}).longs(514, {std::uint32_t(jpeg.size())});
    QByteArray file = b.build(ifd0);
    // Zero padding places the JPEG exactly at that offset.
    file.append(QByteArray(at - file.size(), '\0'));
    file.append(jpeg);
    const QString raw = photos.write(QStringLiteral("big.nef"), file);
    host.answerWith([](const Call&) { return MethodResult::success(QByteArray("host")); });

    // The preview bound stops short of the JPEG, so the host decodes at preview size.
    EXPECT_EQ(loadPreview(raw), QByteArray("host"));
    EXPECT_EQ(host.calls, (std::vector<Call>{{QStringLiteral("decodeToPng"), raw, 720, true}}));
    // The full bound reaches it, so the embedded JPEG is returned and the host count stays at one.
    EXPECT_EQ(loadFull(raw), jpeg);
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(ViewableImageLoaderTest, ANewModificationTimeOrAnEmptyCacheFileMeansDecodingAgain)
{
    const QString tiff = photos.write(QStringLiteral("scan.tiff"), rawWithoutPreview());
    setModified(tiff, QDateTime::fromMSecsSinceEpoch(1600000000000));
    int decodes = 0;
    // Each decode returns a numbered result, so the output shows which decode a load received.
    host.answerWith([&](const Call&) { return MethodResult::success(QByteArray("png-") + QByteArray::number(++decodes)); });

    EXPECT_EQ(loadFull(tiff), QByteArray("png-1"));
    // Five seconds later gives a new key, so the entry holding png-1 no longer matches and the
    // host decodes again.
    setModified(tiff, QDateTime::fromMSecsSinceEpoch(1600000005000));
    EXPECT_EQ(loadFull(tiff), QByteArray("png-2"));
    const QStringList files = cacheFiles();
    ASSERT_EQ(files.size(), 2); // the stale entry stays, under its old name
    // The second underscore-separated field is the modification time, and the two entries differ
    // there.
    EXPECT_NE(files[0].section(QLatin1Char('_'), 1, 1), files[1].section(QLatin1Char('_'), 1, 1));

    // An entry cut short to nothing is a miss, and is written again.
    const QString current = QDir(cacheDir()).filePath(files.filter(QStringLiteral("1600000005000")).front());
    // Truncated to zero bytes, the current entry counts as a miss.
    ASSERT_TRUE(QFile(current).resize(0));
    EXPECT_EQ(loadFull(tiff), QByteArray("png-3"));
    // Rewritten with the 5 bytes of png-3, and the next load is served from it, so three decodes
    // in all.
    EXPECT_EQ(QFile(current).size(), 5);
    EXPECT_EQ(loadFull(tiff), QByteArray("png-3"));
    EXPECT_EQ(decodes, 3);
}

TEST_F(ViewableImageLoaderTest, WithoutAUsableCacheFolderFilesStillLoad)
{
    const QString tiff = photos.write(QStringLiteral("scan.tif"), rawWithoutPreview());
    host.answerWith([](const Call&) { return MethodResult::success(QByteArray("png")); });
    const QString blocker = photos.write(QStringLiteral("not-a-folder"), "x");
    // An empty support path and a support path that is a regular file both leave no usable cache
    // folder; loads still succeed, but each decodes again, two host calls for two loads.
    const FixedStandardDirs noSupport{{}, {}, {}};
    const FixedStandardDirs fileAsSupport{blocker, {}, {}};
    for (const FixedStandardDirs* d : {&noSupport, &fileAsSupport}) {
        // Replaces the fixture's override for one iteration and is destroyed at the end of it.
        test::OverrideScope installed{&StandardDirs::setOverride, d};
        host.calls.clear();
        EXPECT_EQ(loadFull(tiff), QByteArray("png"));
        EXPECT_EQ(loadFull(tiff), QByteArray("png"));
        EXPECT_EQ(host.calls.size(), 2u);
    }
}

TEST_F(ViewableImageLoaderTest, StaleLeftoversOfKilledCacheWritesAreSweptBeforeTheFirstWrite)
{
    // Each leftover is an entry-like name plus a random part and .part, aged by setting its
    // modification time back from now.
    QDir().mkpath(cacheDir());
    const auto leftover = [&](const QString& name, qint64 ageSeconds) {
        const QString path = QDir(cacheDir()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half an entry");
        file.close();
        setModified(path, QDateTime::currentDateTime().addSecs(-ageSeconds));
        return name;
    };
    // Two hours old: left by a write that was killed; a minute old: perhaps another
    // instance's write under way; a whole entry and a foreign name stay whatever their age.
    leftover(QStringLiteral("ab12_1700000000123_preview_v2.bin.Xy12Zq.part"), 7200);
    leftover(QStringLiteral("cd34_1700000000123_full_v2.bin.Ab34Cd.part"), 7200);
    const QString fresh = leftover(QStringLiteral("ef56_1700000000123_preview_v2.bin.Ef56Gh.part"), 60);
    const QString entry = leftover(QStringLiteral("0123_1700000000123_preview_v2.bin"), 7200);
    const QString other = leftover(QStringLiteral("notes.txt"), 7200);

    const QString raw = photos.write(QStringLiteral("DSC_0002.NEF"), rawWithPreview(makeJpeg(64, 48)));
    // The first cache write sweeps the folder: both two-hour-old .part files go, while the
    // minute-old one, the complete entry and the unrelated file stay.
    ASSERT_TRUE(loadPreview(raw));
    QStringList expected{fresh, entry, other};
    // The new entry's name contains a hex key, so it is found by its suffix instead of being
    // spelled out.
    for (const QString& name : cacheFiles()) {
        if (name.endsWith(QLatin1String("_preview_v4.bin")))
            expected << name; // the entry just written
    }
    // cacheFiles() is sorted by name, so the expected list is sorted too.
    expected.sort();
    EXPECT_EQ(cacheFiles(), expected);
}
