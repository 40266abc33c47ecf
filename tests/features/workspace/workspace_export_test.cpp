/*
 * Drives WorkspaceController exports through the WorkspaceTest fixture's fake workers and a
 * temporary folder. An export stops at its first unreadable photo but keeps the files already
 * written. Status texts count the photos and show file names exactly as written. Each photo is
 * composed with its own notes and with the watermark in effect when its turn comes. Repeated
 * exports take numbered names, a picked folder is stored and receives the exports, and the
 * production workers round-trip a real JPEG.
 */
#include "features/workspace/workspace_fixture.h"

#include "platform/fs/file_read.h"
#include "support/tiff_builder.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

using namespace quilra;
using namespace quilra::test;
using ::testing::ElementsAre;

namespace {

class WorkspaceExportTest : public WorkspaceTest {
protected:
    // Every status and error text the listeners saw, in order, without repeats.
    QStringList record(WorkspaceController& c)
    {
        texts.clear();
        QObject::connect(&c, &WorkspaceController::changed, [this, &c] {
            // An error takes precedence over the status and gets an "error: " prefix; a missing
            // status is recorded as an empty string.
            const QString text = c.error() ? QStringLiteral("error: ") + *c.error()
                                           : c.status().value_or(QStringLiteral(""));
            // A text is appended only when it differs from the last one recorded, so notifications
            // showing A, A, B record A, B, while a later return to A is recorded again.
            if (texts.isEmpty() || texts.last() != text)
                texts << text;
        });
        return texts;
    }
    QStringList texts;
};

} // namespace

TEST_F(WorkspaceExportTest, FirstFailureStopsTheExportAndKeepsWhatWasWritten)
{
    WorkspaceController& c = make();
    const QString a = photo(QStringLiteral("a.jpg"), "photo a");
    const QString b = photo(QStringLiteral("b.jpg"), "photo b");
    const QString d = photo(QStringLiteral("d.jpg"), "photo d");
    open({a, b, d});
    // b is removed after it was opened, so a is exported first and the second photo of the export
    // is unreadable.
    ASSERT_TRUE(QFile::remove(b));
    record(c);

    await(c.exportAll());
    EXPECT_EQ(readWholeFile(dir.file(QStringLiteral("photos/a_exif.jpg"))), "jpeg:photo a");
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("photos/d_exif.jpg"))));
    EXPECT_EQ(fakes.composeJpeg.count(), 1u) << "later photos are not attempted";
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Exporting…"));
    // The progress text counts photos done out of the total, here 1 of 3 after a.
    EXPECT_EQ(texts[1], QStringLiteral("Saved a_exif.jpg (1/3)"));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("error: Export failed: "))) << texts[2].toStdString();
    EXPECT_TRUE(texts[2].contains(b)) << "the failure names the unreadable file";
    // After the failure the status still holds the last success, and the error is kept separately.
    EXPECT_EQ(c.status(), QStringLiteral("Saved a_exif.jpg (1/3)"));
    EXPECT_EQ(c.exportDone(), 1);
    EXPECT_EQ(c.exportTotal(), 3);
    EXPECT_FALSE(c.busy());
}

TEST_F(WorkspaceExportTest, FinalTextCountsThePhotos)
{
    WorkspaceController& c = make();
    open(photos(2));
    // exportCurrent counts only the current photo, which is why the final text uses the singular
    // "photo".
    await(c.exportCurrent());
    EXPECT_EQ(c.status(), QStringLiteral("Exported 1 photo"));
    EXPECT_EQ(c.exportTotal(), 1);
    await(c.exportAll());
    EXPECT_EQ(c.status(), QStringLiteral("Exported 2 photos"));
    EXPECT_EQ(c.exportDone(), 2);
    EXPECT_EQ(c.error(), std::nullopt);

    // Opening only a missing path leaves no photos, so both exports below have nothing to do and
    // send no notifications.
    open({dir.file(QStringLiteral("missing.jpg"))});
    EXPECT_TRUE(c.photos().empty());
    EXPECT_TRUE(c.baseImage().isNull() && c.previewImage().isNull() && !c.thumbBytes()) << "the old photos' images are released";
    notifications = 0;
    await(c.exportCurrent());
    await(c.exportAll());
    EXPECT_EQ(notifications, 0) << "nothing to export";
}

TEST_F(WorkspaceExportTest, SavedTextShowsTheFileNameAsWritten)
{
    WorkspaceController& c = make();
    // The name contains QString::arg placeholders; the saved text must show them unchanged and not
    // substitute anything into them.
    open({photo(QStringLiteral("50%1 off %2.jpg"), "photo sale")});
    record(c);
    await(c.exportCurrent());
    EXPECT_THAT(texts,
                ElementsAre(QStringLiteral("Exporting…"), QStringLiteral("Saved 50%1 off %2_exif.jpg (1/1)"),
                            QStringLiteral("Exported 1 photo")));
}

TEST_F(WorkspaceExportTest, EachPhotoIsComposedWithTheSettingsOfItsTurn)
{
    WorkspaceController& c = make();
    open(photos(2));
    // The bundled logo and shared notes apply to every photo, while the current photo is also
    // given notes of its own.
    await(c.useBundledWatermark());
    OverlayConfig overlay = c.overlay();
    overlay.notes = QStringLiteral("shared notes");
    await(c.updateOverlay(overlay));
    c.current()->notes = QStringLiteral("own notes");
    // With hold set, the fake composer waits until each request is released, so settings can be
    // changed in the middle of the export.
    fakes.composeJpeg.hold = true;

    Started<void> exporting = start(c.exportAll());
    ASSERT_TRUE(runUntil([&] { return fakes.composeJpeg.count() == 1; }));
    const ComposeRequest& first = fakes.composeJpeg.request(0);
    // The first, current photo is composed with its own notes rather than the shared ones.
    EXPECT_EQ(first.notes, QStringLiteral("own notes"));
    EXPECT_EQ(first.bytes, "photo 0");
    EXPECT_EQ(first.watermark, c.watermark());
    EXPECT_EQ(sourceOf(first.watermarkImage), QStringLiteral("bundled logo"));

    // A logo change while the first photo is composed: the borrowed logo stays whole, and the
    // next photo is composed without a logo.
    await(c.clearWatermark());
    EXPECT_EQ(sourceOf(fakes.composeJpeg.request(0).watermarkImage), QStringLiteral("bundled logo"));
    fakes.composeJpeg.release(0);
    ASSERT_TRUE(runUntil([&] { return fakes.composeJpeg.count() == 2; }));
    const ComposeRequest& second = fakes.composeJpeg.request(1);
    // The second photo has no notes of its own, so the shared notes apply, and the cleared logo is
    // already in effect.
    EXPECT_EQ(second.notes, QStringLiteral("shared notes"));
    EXPECT_TRUE(second.watermarkImage.isNull());
    EXPECT_EQ(second.watermark.source, WatermarkSource::none);
    fakes.composeJpeg.release(1);
    ASSERT_TRUE(runUntil([&] { return exporting.done(); }));
    EXPECT_EQ(c.status(), QStringLiteral("Exported 2 photos"));
}

TEST_F(WorkspaceExportTest, RepeatedExportsTakeTheNextNameAndOthersDropTheirBytes)
{
    WorkspaceController& c = make();
    open(photos(4));
    await(c.selectPhoto(3));
    await(c.exportAll());
    // exportAll has already written p0 to p3 as *_exif.jpg, so exportCurrent finds p3_exif.jpg
    // taken and writes p3_exif_2.jpg instead.
    await(c.exportCurrent());
    EXPECT_EQ(readWholeFile(dir.file(QStringLiteral("photos/p3_exif.jpg"))), "jpeg:photo 3");
    EXPECT_EQ(readWholeFile(dir.file(QStringLiteral("photos/p3_exif_2.jpg"))), "jpeg:photo 3");
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("photos/p0_exif.jpg"))));
    // After the export, every photo except the current one has dropped its held bytes.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(c.photos()[std::size_t(i)]->bytes.has_value()) << i;
    EXPECT_TRUE(c.photos()[3]->bytes.has_value()) << "the current photo keeps its bytes";
}

TEST_F(WorkspaceExportTest, ChosenFolderIsStoredAndReceivesTheExports)
{
    WorkspaceController& c = make();
    open(photos(1));
    // chooser.folder is not set yet, so the pick counts as cancelled and no destination is stored.
    await(c.pickDestination());
    EXPECT_EQ(c.destinationDir(), std::nullopt) << "cancelled";

    chooser.folder = dir.mkdir(QStringLiteral("out"));
    await(c.pickDestination());
    EXPECT_EQ(c.destinationDir(), chooser.folder);
    // The choice is also in the settings store, which store() loads again.
    EXPECT_EQ(store().destinationDir(), chooser.folder);
    await(c.exportCurrent());
    EXPECT_EQ(QDir(*chooser.folder).entryList(QDir::Files), QStringList{QStringLiteral("p0_exif.jpg")});
}

TEST_F(WorkspaceExportTest, RealWorkersOpenPreviewAndExportAPhoto)
{
    // Same store and clock, but with the production workers in place of the fakes, so real image
    // decoding and encoding run.
    controller = std::make_unique<WorkspaceController>(store(), WorkspaceWorkers::production(), clock);
    WorkspaceController& c = *controller;
    const QString path = photo(QStringLiteral("beach.jpg"), makeJpeg(320, 200));
    await(c.openPaths({path}, 0));
    ASSERT_EQ(c.error(), std::nullopt);
    EXPECT_EQ(c.baseImage().size(), QSize(320, 200));
    EXPECT_TRUE(c.thumbBytes().has_value());

    AdjustConfig sharp;
    sharp.sharpness = 0.5;
    await(c.updateAdjust(sharp));
    // The preview is started by advancing the test clock; it counts as rendered once its cacheKey
    // differs from the base image's.
    clock.advance(std::chrono::milliseconds(220));
    ASSERT_TRUE(runUntil([&] { return c.previewImage().cacheKey() != c.baseImage().cacheKey(); }));
    EXPECT_EQ(c.previewImage().size(), QSize(320, 200));
    // The test clock is advanced a further 180 ms before the histogram is awaited.
    clock.advance(std::chrono::milliseconds(180));
    ASSERT_TRUE(runUntil([&] { return c.currentHistogram().has_value(); }));

    await(c.exportCurrent());
    // The second export takes the _2 name, and both files must decode as 320x200 images.
    await(c.exportCurrent());
    EXPECT_EQ(c.error(), std::nullopt);
    for (const char* name : {"photos/beach_exif.jpg", "photos/beach_exif_2.jpg"}) {
        const QImage exported(dir.file(QString::fromUtf8(name)));
        EXPECT_EQ(exported.size(), QSize(320, 200)) << name;
    }
}
