/*
 * Tests how the workspace controller clamps, stores and announces crop, watermark, caption and
 * notes settings, and how it keeps a watermark logo library that sits on disk. Each test builds a
 * controller with the fixture's make(), drives it with awaited calls or runUntil polls, and checks
 * the controller's values against what store() reads back. Announcements are counted in the
 * fixture's notifications counter, which tests set to zero just before the step they measure.
 * seedLibrary must run before make() so that the new controller finds the index.
 */
#include "features/workspace/workspace_fixture.h"

#include "overlay/layout_math.h"

#include <QFile>

#include <algorithm>

#include <gmock/gmock.h>

using namespace quilra;
using namespace quilra::test;
using namespace std::chrono_literals;

namespace {

// Adds helpers that write a logo library under support/watermarks/library and resolve paths inside
// it.
class WorkspaceSettingsTest : public WorkspaceTest {
protected:
    // Writes a library index of logos "<id>.png" (content "logo <id>") before the controller reads it.
    void seedLibrary(const QList<std::pair<QString, QString>>& idsAndFileNames)
    {
        // The index JSON is built by hand. It holds an entries array with one object per pair,
        // each with the display name "Logo <id>" and a fixed createdAtMs of 1.
        QByteArray index = "{\"entries\":[";
        // first leaves out the comma before the opening entry, so two pairs give [{...},{...}] and
        // never a leading comma.
        bool first = true;
        for (const auto& [id, fileName] : idsAndFileNames) {
            index += QByteArray(first ? "" : ",") + "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"Logo " + id.toUtf8() +
                     "\",\"fileName\":\"" + fileName.toUtf8() + "\",\"createdAtMs\":1}";
            // Each logo's bytes are "logo <id>", which is the text later tests expect
            // sourceOf(watermarkImage()) to report.
            dir.write(QStringLiteral("support/watermarks/library/") + fileName, "logo " + id.toUtf8());
            first = false;
        }
        // The index is written last, with its array and object closed. With no pairs it is
        // {"entries":[]}.
        dir.write(QStringLiteral("support/watermarks/library/library.json"), index + "]}");
    }
    // Gives the absolute path of a seeded logo. Tests compare it with the watermark's filePath
    // after a library entry is selected.
    QString libraryFile(const QString& fileName) const
    {
        return dir.file(QStringLiteral("support/watermarks/library/") + fileName);
    }
};

} // namespace

TEST_F(WorkspaceSettingsTest, CropIsClampedAndStoredBeforeListenersHear)
{
    WorkspaceController& c = make();
    SettingsStore settings = store();
    // Captures the stored crop at the moment changed fires, which proves the value was saved
    // before any listener ran.
    std::optional<CropConfig> storedWhenNotified;
    QObject::connect(&c, &WorkspaceController::changed, [&] { storedWhenNotified = settings.crop(); });

    // Each field is out of range, so one update checks every clamp together.
    CropConfig wild;
    wild.zoom = 7;
    wild.centerX = -0.2;
    wild.centerY = 1.4;
    wild.customWidth = 0.5;
    wild.customHeight = 300;
    wild.freeLeft = 0.95;
    await(c.updateCrop(wild));
    // The expected clamps are zoom 7 to 5, centerX -0.2 to 0, centerY 1.4 to 1, customWidth 0.5 to
    // 1 and customHeight 300 to 100.
    EXPECT_EQ(c.crop().zoom, 5);
    EXPECT_EQ(c.crop().centerX, 0);
    EXPECT_EQ(c.crop().centerY, 1);
    EXPECT_EQ(c.crop().customWidth, 1);
    EXPECT_EQ(c.crop().customHeight, 100);
    // freeLeft 0.95 plus the default width would pass the right edge, so the rectangle is pulled
    // back inside.
    EXPECT_LE(c.crop().freeLeft + c.crop().freeWidth, 1.0) << "the free rectangle stays inside the photo";
    EXPECT_EQ(storedWhenNotified, c.crop());
}

TEST_F(WorkspaceSettingsTest, WatermarkPlacementIsClampedOnlyAgainstAPreview)
{
    WorkspaceController& c = make();
    WatermarkConfig wild;
    wild.widthFraction = 3;
    wild.opacity = 0;
    // With no photo open there is no preview size to clamp against, so widthFraction 3 and opacity
    // 0 are kept and stored unchanged.
    await(c.updateWatermark(wild));
    EXPECT_EQ(c.watermark(), wild) << "nothing to clamp against before a photo is shown";
    EXPECT_EQ(store().watermark(), wild);

    notifications = 0;
    // A snap without a preview is dropped without any announcement.
    c.snapWatermark(WatermarkSnap::topLeft);
    settle();
    EXPECT_EQ(notifications, 0) << "no snap without a preview";

    // Opening a photo gives a preview, so the same config is now clamped to width 0.8 and opacity
    // 0.05.
    open({photo(QStringLiteral("a.jpg"), "photo a")});
    await(c.updateWatermark(wild));
    EXPECT_DOUBLE_EQ(c.watermark().widthFraction, 0.8);
    EXPECT_DOUBLE_EQ(c.watermark().opacity, 0.05);
    EXPECT_EQ(store().watermark(), c.watermark());

    // The width is narrowed first so the logo fits when snapped to a corner.
    await(c.updateWatermark(c.watermark().copyWith({.widthFraction = 0.2})));
    notifications = 0;
    c.snapWatermark(WatermarkSnap::bottomRight);
    // The snap finishes asynchronously, so the test waits for exactly one announcement before it
    // reads the store.
    ASSERT_TRUE(runUntil([&] { return notifications == 1; }));
    EXPECT_EQ(store().watermark(), c.watermark());
    const QSizeF size = *c.previewOutputSize();
    // The snapped box's right and bottom edges sit at 96% of the preview size. A 1000 by 800
    // preview puts them at 960 and 768.
    const LayoutBox box = LayoutMath::watermarkBox(c.watermark(), size.width(), size.height(), c.watermarkAspect());
    EXPECT_NEAR(box.left + box.width, size.width() * 0.96, 1e-6);
    EXPECT_NEAR(box.top + box.height, size.height() * 0.96, 1e-6);
}

TEST_F(WorkspaceSettingsTest, NotesAndCaptionFields)
{
    WorkspaceController& c = make();
    // With no photo open the notes have nowhere to go and nothing is announced.
    c.setCurrentNotes(QStringLiteral("ignored"));
    EXPECT_EQ(notifications, 0) << "no photo, no notes";

    open({photo(QStringLiteral("a.jpg"), "photo a")});
    notifications = 0;
    c.setCurrentNotes(QStringLiteral("Sunrise"));
    EXPECT_EQ(c.current()->notes, QStringLiteral("Sunrise"));
    EXPECT_EQ(notifications, 1);

    // Picks the last field not yet enabled, so the toggle really adds something. The assertion
    // below fails if every field is already enabled.
    ExifField field = allExifFields().front();
    for (ExifField f : allExifFields()) {
        if (std::find(c.overlay().enabled.begin(), c.overlay().enabled.end(), f) == c.overlay().enabled.end())
            field = f;
    }
    ASSERT_THAT(c.overlay().enabled, ::testing::Not(::testing::Contains(field)));
    c.toggleField(field, true);
    // The toggle saves in the background. The test waits until the store matches and a second
    // announcement has come, the notes change having been the first.
    ASSERT_TRUE(runUntil([&] { return store().overlay().enabled == c.overlay().enabled && notifications == 2; }));
    EXPECT_THAT(c.overlay().enabled, ::testing::Contains(field));
}

TEST_F(WorkspaceSettingsTest, SelectingFromTheLibrary)
{
    seedLibrary({{QStringLiteral("w1"), QStringLiteral("w1.png")}});
    WorkspaceController& c = make();
    ASSERT_EQ(c.watermarkLibrary().size(), 1);

    // One row per id handed to selectWatermarkLibrary, with the source, ids, path and logo text
    // that must follow.
    struct Case {
        std::optional<QString> id;
        WatermarkSource source;
        std::optional<QString> libraryId;
        std::optional<QString> filePath;
        QString logo;
    };
    // "bundled" picks the bundled logo. An empty string and nullopt both clear the source to none.
    // "w1" resolves to the seeded file and its path.
    const Case cases[] = {
        {QStringLiteral("bundled"), WatermarkSource::bundled, QStringLiteral("bundled"), std::nullopt,
         QStringLiteral("bundled logo")},
        {QStringLiteral(""), WatermarkSource::none, std::nullopt, std::nullopt, QStringLiteral("")},
        {QStringLiteral("w1"), WatermarkSource::file, QStringLiteral("w1"), libraryFile(QStringLiteral("w1.png")),
         QStringLiteral("logo w1")},
        {std::nullopt, WatermarkSource::none, std::nullopt, std::nullopt, QStringLiteral("")},
    };
    for (const Case& k : cases) {
        const QString label = k.id.value_or(QStringLiteral("<none>"));
        await(c.selectWatermarkLibrary(k.id));
        EXPECT_EQ(c.watermark().source, k.source) << label.toStdString();
        EXPECT_EQ(c.watermark().libraryId, k.libraryId) << label.toStdString();
        EXPECT_EQ(c.watermark().filePath, k.filePath) << label.toStdString();
        EXPECT_EQ(sourceOf(c.watermarkImage()), k.logo) << label.toStdString();
        EXPECT_EQ(store().watermark(), c.watermark()) << label.toStdString();
    }

    // The test reselects w1 to check the aspect the decoder reports for its logo. It then keeps
    // that config to compare against.
    await(c.selectWatermarkLibrary(QStringLiteral("w1")));
    EXPECT_DOUBLE_EQ(c.watermarkAspect(), 0.5);
    const WatermarkConfig before = c.watermark();
    notifications = 0;
    // An unknown id changes nothing: the config, image and announcement count stay as they were.
    await(c.selectWatermarkLibrary(QStringLiteral("unknown")));
    EXPECT_EQ(c.watermark(), before);
    EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("logo w1"));
    EXPECT_EQ(notifications, 0);

    // Clearing drops the image but keeps the last aspect and the placement offsets.
    await(c.clearWatermark());
    EXPECT_TRUE(c.watermarkImage().isNull());
    EXPECT_DOUBLE_EQ(c.watermarkAspect(), 0.5) << "the aspect of the last logo stays";
    EXPECT_EQ(c.watermark().offsetX, before.offsetX);
}

TEST_F(WorkspaceSettingsTest, PickRenameAndDeleteLogos)
{
    WorkspaceController& c = make();
    // The fake chooser returns this file. pickWatermark adds it to the library and selects it,
    // naming it after the file's base name.
    chooser.files = {QUrl::fromLocalFile(dir.write(QStringLiteral("logos/studio.png"), "studio logo"))};
    await(c.pickWatermark());
    ASSERT_EQ(c.watermarkLibrary().size(), 1);
    const WatermarkLibraryEntry studio = c.watermarkLibrary()[0];
    EXPECT_EQ(studio.name, QStringLiteral("studio"));
    EXPECT_EQ(c.watermark().libraryId, studio.id);
    EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("studio logo"));

    chooser.files = {QUrl::fromLocalFile(dir.write(QStringLiteral("logos/other.png"), "other logo"))};
    // An explicit name replaces the file-name default.
    await(c.pickWatermark(QStringLiteral("Second")));
    ASSERT_EQ(c.watermarkLibrary().size(), 2);
    const WatermarkLibraryEntry second = c.watermarkLibrary()[1];
    EXPECT_EQ(second.name, QStringLiteral("Second"));

    // The rename trims surrounding spaces before storing the name.
    await(c.renameWatermarkLibrary(studio.id, QStringLiteral("  Studio mark ")));
    EXPECT_EQ(c.watermarkLibrary()[0].name, QStringLiteral("Studio mark"));

    // Deleting another logo keeps the selected one; deleting the selected one clears it.
    await(c.deleteWatermarkLibrary(studio.id));
    EXPECT_EQ(c.watermarkLibrary().size(), 1);
    EXPECT_EQ(c.watermark().libraryId, second.id);
    EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("other logo"));
    // Deleting the selected logo empties the library, sets the source to none and drops the image,
    // all without an error.
    await(c.deleteWatermarkLibrary(second.id));
    EXPECT_TRUE(c.watermarkLibrary().isEmpty());
    EXPECT_EQ(c.watermark().source, WatermarkSource::none);
    EXPECT_TRUE(c.watermarkImage().isNull());
    EXPECT_EQ(c.error(), std::nullopt);
}

TEST_F(WorkspaceSettingsTest, ThirteenthLogoIsRefused)
{
    // Twelve entries fill the library before the controller starts.
    QList<std::pair<QString, QString>> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({QStringLiteral("e%1").arg(i), QStringLiteral("e%1.png").arg(i)});
    seedLibrary(twelve);
    WorkspaceController& c = make();
    // Selecting e3 first lets the test check that the refused pick leaves the selection alone.
    await(c.selectWatermarkLibrary(QStringLiteral("e3")));
    chooser.files = {QUrl::fromLocalFile(dir.write(QStringLiteral("logos/extra.png"), "extra"))};
    await(c.pickWatermark());
    // The pick fails with this exact error text, and both the library size and the selection stay
    // unchanged.
    EXPECT_EQ(c.error(), QStringLiteral("Bad state: Watermark library is full (12 max)"));
    EXPECT_EQ(c.watermarkLibrary().size(), 12);
    EXPECT_EQ(c.watermark().libraryId, QStringLiteral("e3"));
}

TEST_F(WorkspaceSettingsTest, LogoChosenBeforeTheLibraryIsMatchedByItsWholeFileName)
{
    // Each row is a legacy logo's file name under old/ and the library id that file should be
    // linked to, if any.
    struct Case {
        const char* storedName;
        std::optional<QString> libraryId;
    };
    const Case cases[] = {
        {"data.png", std::nullopt}, // "a.png" is only a suffix of it
        {"a.png", QStringLiteral("wa")},
        {"b.png", QStringLiteral("wb")},
    };
    seedLibrary({{QStringLiteral("wa"), QStringLiteral("a.png")}, {QStringLiteral("wb"), QStringLiteral("b.png")}});
    // Each case saves a file-sourced config with no libraryId and builds a fresh controller. The
    // controller links the config only to an entry whose whole fileName equals the stored file's
    // name, and stores that link.
    for (const Case& k : cases) {
        WatermarkConfig legacy;
        legacy.source = WatermarkSource::file;
        legacy.filePath = dir.write(QStringLiteral("old/") + QString::fromUtf8(k.storedName), "old logo");
        await(store().saveWatermark(legacy));
        WorkspaceController& c = make();
        EXPECT_EQ(c.watermark().libraryId, k.libraryId) << k.storedName;
        EXPECT_EQ(store().watermark().libraryId, k.libraryId) << k.storedName;
        // Whether or not a match is found, the stored path is kept and the logo is loaded from the
        // old file.
        EXPECT_EQ(c.watermark().filePath, legacy.filePath);
        EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("old logo")) << k.storedName;
    }
}

TEST_F(WorkspaceSettingsTest, InitAssetsDecodesTheStoredLogo)
{
    WatermarkConfig bundled;
    bundled.source = WatermarkSource::bundled;
    await(store().saveWatermark(bundled));
    WorkspaceController& c = make();
    // Clears the decode calls from construction, so only the decode done by initAssets is counted.
    fakes.decodeWatermark.calls.clear();
    await(c.initAssets());
    EXPECT_EQ(fakes.decodeWatermark.count(), 1u);
    EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("bundled logo"));
    EXPECT_DOUBLE_EQ(c.watermarkAspect(), 2.0);
}

TEST_F(WorkspaceSettingsTest, OverlappingLogoReloadsKeepTheLogoOfTheLastChoice)
{
    seedLibrary({{QStringLiteral("w1"), QStringLiteral("w1.png")}});
    WorkspaceController& c = make();
    // hold keeps each fake decode waiting until it is released, so the test chooses the order in
    // which the decodes finish.
    fakes.decodeWatermark.hold = true;
    Started<void> first = start(c.useBundledWatermark());
    ASSERT_TRUE(runUntil([&] { return fakes.decodeWatermark.count() == 1; }));
    Started<void> second = start(c.selectWatermarkLibrary(QStringLiteral("w1")));
    ASSERT_TRUE(runUntil([&] { return fakes.decodeWatermark.count() == 2; }));
    // The later decode is released first, so the older reload finishes last. Its result must not
    // replace the logo of the last choice.
    fakes.decodeWatermark.release(1);
    fakes.decodeWatermark.release(0);
    ASSERT_TRUE(runUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(sourceOf(c.watermarkImage()), QStringLiteral("logo w1"));

    // A clear while a reload is under way is not undone by it.
    Started<void> third = start(c.useBundledWatermark());
    ASSERT_TRUE(runUntil([&] { return fakes.decodeWatermark.count() == 3; }));
    // The clear runs while the third decode is held. Releasing that decode afterwards must leave
    // the image null.
    await(c.clearWatermark());
    fakes.decodeWatermark.release(2);
    ASSERT_TRUE(runUntil([&] { return third.done(); }));
    EXPECT_TRUE(c.watermarkImage().isNull());
}

TEST_F(WorkspaceSettingsTest, FailedSavesNobodyAwaitsBecomeTheErrorText)
{
    // A regular file where the settings folder should be: every save fails.
    const QString blocker = dir.write(QStringLiteral("blocked"), "x");
    // The store file sits under a regular file, so its folder can never be made and every write
    // fails.
    SettingsStore::setStoreFile(blocker + QStringLiteral("/settings.ini"));
    WorkspaceController& c = make();
    open({photo(QStringLiteral("a.jpg"), "photo a")});

    struct Case {
        const char* what;
        std::function<void()> act;
    };
    // Each action saves in the background without its caller awaiting it, so any failure can only
    // show up as the error text.
    const Case cases[] = {
        {"caption field", [&] { c.toggleField(allExifFields().back(), true); }},
        {"snap", [&] { c.snapWatermark(WatermarkSnap::topLeft); }},
        {"adjust save", [&] {
             AdjustConfig warm;
             warm.warmth = 0.3;
             await(c.updateAdjust(warm));
             // The awaited update is not the save under test. Moving the fixture clock forward 450
             // ms lets the later adjust save run and fail.
             clock.advance(450ms);
         }},
    };
    for (const Case& k : cases) {
        // An opening clears the error of the case before.
        open({photo(QStringLiteral("a.jpg"), "photo a")});
        ASSERT_EQ(c.error(), std::nullopt);
        notifications = 0;
        k.act();
        // The test waits for the background failure to turn into the error text, and then expects
        // at least one announcement of it.
        ASSERT_TRUE(runUntil([&] { return c.error().has_value(); })) << k.what;
        EXPECT_TRUE(c.error()->startsWith(QStringLiteral("Could not save settings: the settings file")))
            << c.error()->toStdString();
        EXPECT_GE(notifications, 1) << k.what;
    }
}
