// A camera RAW file on its way through the application: the host decodes it for the
// library's viewer and for the editor, over the same channel as in the running program.
#include "raw_image_decoder.h"

#include "data/platform_raw_decode.h"
#include "features/library/fullscreen_viewer.h"
#include "features/library/viewable_image.h"
#include "features/workspace/workspace_controller.h"
#include "platform/async/worker_pool.h"
#include "platform/channel/messenger.h"
#include "support/await.h"
#include "support/dng_builder.h"
#include "support/temp_dir.h"
#include "support/override_scope.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quilra::test {
namespace {

// The messenger is declared before installedMessenger, so it is built first and destroyed last,
// and the override only ever points at a live messenger. SettingsStore is held in an optional
// because it can only be built in SetUp, once the store file is set and loading has finished.
class RawJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The decoder is registered on this test's own messenger before any viewer or editor asks
        // for a decode.
        RawImageDecoder::register_(messenger);
        SettingsStore::setStoreFile(prefs.file(QStringLiteral("prefs.ini")));
        store.emplace(await(SettingsStore::load()));
    }
    void TearDown() override
    {
        // Waiting for the worker pool before clearing the store file lets queued work finish while
        // the settings file and temp folders still exist.
        workerPool().waitForDone();
        SettingsStore::setStoreFile(QString());
    }

    Messenger messenger;
    OverrideScope<Messenger*> installedMessenger{&PlatformRawDecode::setMessenger, &messenger};
    TempDir prefs;
    TempDir dir;
    std::optional<SettingsStore> store;
};

TEST_F(RawJourney, ADngShowsInTheViewerAndOpensInTheEditor)
{
    const QString path = dir.write(QStringLiteral("a.dng"), buildDng());

    QWidget page;
    page.resize(1000, 700);
    page.show();
    GalleryEntry entry;
    entry.path = path;
    entry.name = QStringLiteral("a.dng");
    auto* viewer = LibraryFullscreenViewer::showOver(&page, {entry}, 0, {}, {});
    ASSERT_NE(viewer, nullptr);
    ViewableImage* image = viewer->currentImage();
    ASSERT_NE(image, nullptr);
    // The wait only ends the pending state; the next line then checks that it ended as a picture
    // and not in some other state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return image->state() != ViewableImage::State::pending; }, 10000));
    EXPECT_EQ(image->state(), ViewableImage::State::picture);
    EXPECT_TRUE(image->showsBadge());

    WorkspaceController workspace(*store);
    // The editor is a second, separate path for the same file: it opens the file at index 0, then
    // the preview is polled until it is no longer null.
    await(workspace.openPaths({path}, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace.previewImage().isNull(); }, 10000));
    EXPECT_FALSE(workspace.error().has_value());
    EXPECT_GT(workspace.previewImage().width(), 0);
}

} // namespace
} // namespace quilra::test
