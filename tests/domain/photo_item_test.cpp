/*
 * Checks PhotoItem, which stands for one photo known by path, by picked bytes, or both, and loads
 * its data through coroutine tasks. readBytes returns the source bytes and caches them in the
 * bytes field. readViewableBytes returns bytes to display: picked bytes first, then a RAW file's
 * embedded JPEG preview, then a PNG from the raw decoder host, then the file itself. The tests
 * build TIFF-structured files, answer host calls with FakeRawDecoder and wait on tasks with await.
 * They also cover the read size limit, ids, error messages and the item's lifetime during a read.
 */
#include "domain/photo_item.h"

#include "domain/state_error.h"
#include "platform/async/worker_pool.h"
#include "platform/fs/file_read.h"
#include "support/await.h"
#include "support/fake_raw_decoder.h"
#include "support/held_pool.h"
#include "support/temp_dir.h"
#include "support/tiff_builder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quilra;
using namespace quilra::test;

namespace {

using Call = FakeRawDecoder::Call;

// Builds a minimal TIFF whose first directory holds one text entry. Given a preview, it adds a
// second directory that carries the preview as a blob and links it as a child of the first, which
// is where an embedded JPEG is looked for.
QByteArray tiffFile(const QByteArray& preview = {})
{
    TiffBuilder b;
    auto ifd0 = b.ifd();
    ifd0->ascii(271, "Maker");
    if (!preview.isEmpty()) {
        auto sub = b.ifd();
        sub->blob(513, 514, preview);
        ifd0->child(330, sub);
    }
    return b.build(ifd0);
}

} // namespace

TEST(PhotoItem, APhotoFileOverOneGibibyteIsRefusedNamingTheLimit)
{
    test::TempDir dir;
    const QString path = dir.write(QStringLiteral("huge.tif"), "II*");
    QFile file(path);
    // 2^30 + 1 = 1,073,741,825 bytes is one byte over the limit, and the error message must quote
    // that size with digit grouping.
    ASSERT_TRUE(file.resize((std::int64_t(1) << 30) + 1)); // sparse: takes no disk space
    const auto photo = PhotoItem::fromPath(path, {}, 0);
    try {
        test::await(photo->readBytes());
        ADD_FAILURE() << "a file over 1 GiB was read";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("files over 1 GiB are not opened"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1,073,741,825 bytes"), std::string::npos) << e.what();
    }
    // A refused read leaves the cache empty.
    EXPECT_EQ(photo->bytes, std::nullopt);
}

TEST(PhotoItem, IdsNamesAndPaths)
{
    // The id is the path, or for a picked photo without a path its name, followed by a dash and
    // the given index, so the same path opened twice stays distinct.
    const auto first = PhotoItem::fromPath(QStringLiteral("/a/b.jpg"), {}, 0);
    const auto second = PhotoItem::fromPath(QStringLiteral("/a/b.jpg"), {}, 1);
    EXPECT_EQ(first->id, QStringLiteral("/a/b.jpg-0"));
    EXPECT_EQ(second->id, QStringLiteral("/a/b.jpg-1"));
    EXPECT_EQ(second->name, QStringLiteral("b.jpg"));
    EXPECT_EQ(second->notes, QStringLiteral(""));
    EXPECT_EQ(second->bytes, std::nullopt);
    EXPECT_TRUE(second->hasPath());

    const auto picked = PhotoItem::fromPicked(QStringLiteral("IMG_1.HEIC"), std::nullopt, QByteArray("heic"), {}, 2);
    EXPECT_EQ(picked->id, QStringLiteral("IMG_1.HEIC-2"));
    EXPECT_EQ(picked->name, QStringLiteral("IMG_1.HEIC"));
    EXPECT_EQ(picked->bytes, QByteArray("heic"));
    EXPECT_FALSE(picked->hasPath());

    // When a picked photo has a path, the path decides the id and the given name is the one shown.
    // The picked bytes are not kept, so bytes stays empty until a read.
    const auto pickedWithPath = PhotoItem::fromPicked(QStringLiteral("shown.nef"), QStringLiteral("/p/DSC_1.NEF"),
                                                      QByteArray("x"), {}, 3);
    EXPECT_EQ(pickedWithPath->id, QStringLiteral("/p/DSC_1.NEF-3"));
    EXPECT_EQ(pickedWithPath->name, QStringLiteral("shown.nef"));
    EXPECT_EQ(pickedWithPath->bytes, std::nullopt);
    EXPECT_TRUE(pickedWithPath->isRaw());

    // A null QString path counts as no path.
    EXPECT_FALSE(PhotoItem::create(QStringLiteral("x-0"), QStringLiteral("x"), {}, QString())->hasPath());
    EXPECT_FALSE(picked->isRaw());
}

TEST(PhotoItem, ReadBytesAndViewableBytes)
{
    TempDir dir;
    const QByteArray jpeg = makeJpeg(48, 32);
    const QByteArray rawWithJpeg = tiffFile(jpeg);
    const QByteArray rawWithout = tiffFile();
    const QString rawWithJpegPath = dir.write(QStringLiteral("with.NEF"), rawWithJpeg);
    const QString rawWithoutPath = dir.write(QStringLiteral("without.cr2"), rawWithout);
    const QString tiffPath = dir.write(QStringLiteral("scan.tif"), rawWithout);
    const QString jpegPath = dir.write(QStringLiteral("photo.jpg"), jpeg);

    // One host answer returns the bytes PNG; the other returns an empty result, which counts as no
    // answer and sends the read on to the file.
    const auto png = [](const Call&) { return MethodResult::success(QByteArray("PNG")); };
    const auto nothing = [](const Call&) { return MethodResult::success(QByteArray()); };

    struct Case {
        const char* name;
        std::shared_ptr<PhotoItem> item;
        FakeRawDecoder::Answer host;
        QByteArray viewable;
        std::optional<QByteArray> cachedAfterViewable; // `bytes` after readViewableBytes
        bool hostAsked;
    };
    // The host is asked only for RAW or TIFF paths without an embedded JPEG, and only when a host
    // is present. A TIFF converted by the host leaves bytes empty, while RAW files cache the whole
    // file even when the host's PNG is returned.
    const Case cases[] = {
        {"picked bytes", PhotoItem::fromPicked(QStringLiteral("p.jpg"), std::nullopt, QByteArray("picked"), {}, 0), png,
         "picked", QByteArray("picked"), false},
        {"RAW with embedded JPEG", PhotoItem::fromPath(rawWithJpegPath, {}, 0), png, jpeg, rawWithJpeg, false},
        {"RAW, host answers", PhotoItem::fromPath(rawWithoutPath, {}, 0), png, "PNG", rawWithout, true},
        {"RAW, host gives nothing", PhotoItem::fromPath(rawWithoutPath, {}, 0), nothing, rawWithout, rawWithout, true},
        {"RAW, no host", PhotoItem::fromPath(rawWithoutPath, {}, 0), nullptr, rawWithout, rawWithout, false},
        {"TIFF, host answers", PhotoItem::fromPath(tiffPath, {}, 0), png, "PNG", std::nullopt, true},
        {"TIFF, host gives nothing", PhotoItem::fromPath(tiffPath, {}, 0), nothing, rawWithout, rawWithout, true},
        {"JPEG", PhotoItem::fromPath(jpegPath, {}, 0), png, jpeg, jpeg, false},
    };
    for (const Case& c : cases) {
        FakeRawDecoder host;
        host.answerWith(c.host);
        EXPECT_TRUE(await(c.item->readViewableBytes()) == c.viewable) << c.name;
        EXPECT_EQ(c.item->bytes, c.cachedAfterViewable) << c.name;
        // The single expected host call: decodeToPng with the item's path, 2560 and true.
        const std::vector<Call> asked{
            {QStringLiteral("decodeToPng"), c.item->path.value_or(QStringLiteral("")), 2560, true}};
        EXPECT_EQ(host.calls, c.hostAsked ? asked : std::vector<Call>{}) << c.name;

        // readBytes gives the source bytes, and caches them.
        const QByteArray source = c.item->path ? readWholeFile(*c.item->path) : QByteArray("picked");
        EXPECT_EQ(await(c.item->readBytes()), source) << c.name;
        EXPECT_EQ(c.item->bytes, source) << c.name;
    }
}

TEST(PhotoItem, ReadFailures)
{
    TempDir dir;
    const auto nothing = PhotoItem::create(QStringLiteral("x.jpg-0"), QStringLiteral("x.jpg"), {}, std::nullopt);
    // Both reads are called through a member-function pointer, so one check covers each. An item
    // with neither bytes nor a path throws StateError with this exact message.
    for (auto read : {&PhotoItem::readBytes, &PhotoItem::readViewableBytes}) {
        try {
            await(((*nothing).*read)());
            ADD_FAILURE() << "no error";
        } catch (const StateError& e) {
            EXPECT_STREQ(e.what(), "Bad state: Photo x.jpg has no bytes or path");
        }
    }

    FakeRawDecoder host; // no handler: a missing RAW goes on to the file read, which fails
    // For JPEG, RAW and TIFF names alike, a missing file fails both reads with FileError and
    // nothing is cached.
    for (const char* name : {"gone.jpg", "gone.nef", "gone.tiff"}) {
        const auto missing = PhotoItem::fromPath(dir.file(QString::fromUtf8(name)), {}, 0);
        EXPECT_THROW(await(missing->readBytes()), FileError) << name;
        EXPECT_THROW(await(missing->readViewableBytes()), FileError) << name;
        EXPECT_EQ(missing->bytes, std::nullopt) << name;
    }
}

TEST(PhotoItem, AReadOutlivesTheWorkspacesReference)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.jpg"), QByteArray(1 << 20, 'j'));
    auto item = PhotoItem::fromPath(path, {}, 0);
    std::weak_ptr<PhotoItem> watch = item;
    // The read waits for a worker until the workspace has let go of the item.
    std::optional<HeldPool> busy(workerPool());
    QCoro::Task<QByteArray> read = item->readBytes();
    item.reset(); // the workspace replaced its list while the read runs
    // The pending read still holds the item, so the weak pointer has not expired.
    EXPECT_FALSE(watch.expired());
    busy.reset();
    EXPECT_EQ(await(std::move(read)).size(), 1 << 20);
    // Once the read has finished, nothing holds the item any more.
    EXPECT_TRUE(watch.expired());
}
